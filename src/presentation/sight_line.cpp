#include "presentation/sight_line.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"

namespace pq {

namespace {

// A point this close to a shape's surface counts as inside: the camera's near plane would cut it.
constexpr float kInsideRadius = 0.05f;

// The segment against a box given by its centre, three unit axes and half sizes (slab test).
bool SegmentMeetsBox(Vec3 a, Vec3 b, Vec3 centre, const Vec3 (&axes)[3], Vec3 half) {
  const Vec3 d = b - a;
  float enter = 0, leave = 1;
  for (int i = 0; i < 3; ++i) {
    const float from = glm::dot(a - centre, axes[i]);
    const float along = glm::dot(d, axes[i]);
    if (std::abs(along) < 1e-9f) {
      if (std::abs(from) > half[i]) return false;
      continue;
    }
    float t0 = (-half[i] - from) / along, t1 = (half[i] - from) / along;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

ThickSegment::ThickSegment(Vec3 from, Vec3 to, float r)
    : a(from), b(to), radius(r), lo(glm::min(from, to) - Vec3(r)), hi(glm::max(from, to) + Vec3(r)) {}

bool SegmentMeetsMeshBox(const Renderer& renderer, const ThickSegment& segment) {
  // The exact world box before the turned mesh box: what moves was let through by a looser box.
  if (!segment.BoxMeets(renderer.bounds())) return false;
  const Vec3 a = segment.a, b = segment.b;
  const float radius = segment.radius;
  const Mat4 toWorld = renderer.node().LocalToWorld();
  const Vec3 centre = Vec3(toWorld * Vec4(renderer.center, 1));
  Vec3 axes[3];
  Vec3 half(0);
  for (int i = 0; i < 3; ++i) {
    const Vec3 column(toWorld[i]);
    const float scale = glm::length(column);
    axes[i] = scale > 1e-9f ? column / scale : Vec3(i == 0, i == 1, i == 2);
    half[i] = std::abs(renderer.size[i]) * 0.5f * scale;
  }
  // Thickening the box instead of the line: the corners count a little wide, which only errs
  // towards seeing through.
  return SegmentMeetsBox(a, b, centre, axes, half + Vec3(radius));
}

bool DrawsOpaque(const Renderer& renderer) {
  const auto& materials = renderer.materials();
  if (materials.empty()) return true;
  return std::any_of(materials.begin(), materials.end(), [](const MaterialRef& m) { return !m || !m->transparent; });
}

bool InsideSolid(Engine& engine, Vec3 point, const Node* keep, std::vector<CollisionShape*>& scratch) {
  engine.physics().OverlapSphere(point, kInsideRadius, scratch);
  return std::any_of(scratch.begin(), scratch.end(),
                     [keep](const CollisionShape* s) { return !keep || !s->node().IsChildOf(*keep); });
}

}  // namespace pq
