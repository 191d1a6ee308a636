/*
 * Appends segments to one list in call order; a ray is stored as its two ends.
 */
#include "platform/view/debug_lines.h"

namespace pq {

void DebugLines::Line(const Vec3& from, const Vec3& to, const Color& color) { lines_.push_back({from, to, color}); }

void DebugLines::Ray(const Vec3& from, const Vec3& direction, const Color& color) {
  Line(from, from + direction, color);
}

}  // namespace pq
