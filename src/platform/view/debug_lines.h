#pragma once
// Coloured line segments in world space that components add during a frame, for a front end to
// draw over the picture when it is asked to (a designer's view of paths, probes, volumes). Headless
// runs keep the list and never draw it. The engine empties it at the end of every frame, so a
// component that wants a line seen adds it again each frame.

#include <vector>

#include "platform/math.h"

namespace pq {

struct DebugLine {
  Vec3 from{0};  // world, metres
  Vec3 to{0};
  Color color;
};

class DebugLines {
 public:
  void Line(const Vec3& from, const Vec3& to, const Color& color);
  // From `from` along `direction`, which is not normalised: its length is the segment's.
  void Ray(const Vec3& from, const Vec3& direction, const Color& color);

  const std::vector<DebugLine>& lines() const { return lines_; }
  // Step 9 of the frame, after drawing.
  void Clear() { lines_.clear(); }

  // Whether the front end shows the lines; what adds them does not need to ask.
  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

 private:
  std::vector<DebugLine> lines_;
  bool visible_ = false;
};

}  // namespace pq
