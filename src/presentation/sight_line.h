#pragma once
// Whether what is drawn stands on the straight line between two points: the line from the camera
// to the player. Drawn surfaces are tested as drawn (a renderer's mesh box through its node), not
// through collision shapes, so roofs, windows and other parts without a shape count too.

#include <vector>

#include "platform/engine.h"
#include "platform/view/renderer.h"

namespace pq {

// The segment from `a` to `b` thickened to a capsule of `radius` metres, with the world box around
// it made once for a whole walk over what is drawn.
struct ThickSegment {
  ThickSegment(Vec3 a, Vec3 b, float radius);
  // Whether the world box around the thickened segment meets `box` (touching counts).
  bool BoxMeets(const Bounds& box) const {
    const Vec3 bmin = box.min(), bmax = box.max();
    return lo.x <= bmax.x && hi.x >= bmin.x && lo.y <= bmax.y && hi.y >= bmin.y && lo.z <= bmax.z && hi.z >= bmin.z;
  }
  Vec3 a, b;
  float radius;
  Vec3 lo, hi;
};

// Whether the thickened segment's box meets the renderer's loose box: false means it cannot meet
// the mesh. Inline, since it turns most of a city away every frame.
inline bool SegmentMayMeetRenderer(const Renderer& renderer, const ThickSegment& segment) {
  return segment.BoxMeets(renderer.looseBounds());
}
// Whether the thickened segment meets the mesh box of a renderer the cheap test let through.
bool SegmentMeetsMeshBox(const Renderer& renderer, const ThickSegment& segment);

// Whether the thickened segment meets the renderer's mesh box (every mesh fills its box, so rounder
// meshes count a little wide).
inline bool SegmentMeetsRenderer(const Renderer& renderer, const ThickSegment& segment) {
  return SegmentMayMeetRenderer(renderer, segment) && SegmentMeetsMeshBox(renderer, segment);
}

// A renderer that hides what is behind it: some material of it is not see-through (one with no
// material at all draws plain white).
bool DrawsOpaque(const Renderer& renderer);

// Whether `point` lies inside a solid collision shape outside `keep`'s subtree (triggers and the
// layers queries leave out do not count).
bool InsideSolid(Engine& engine, Vec3 point, const Node* keep, std::vector<CollisionShape*>& scratch);

}  // namespace pq
