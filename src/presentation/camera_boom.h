#pragma once
// The camera's boom: the line from the player's chest out to where the scene puts the camera
// under its rig. When the camera's place would be inside a solid (a building taller than the boom
// behind the player), the camera comes in along the line to the farthest place that is clear, and
// goes back out once its place is free again; both smoothly, except that the camera is never left
// inside a solid. What stands between a clear place and the player is not the boom's business: it
// turns see-through (see_through_obstacles.h), so the camera keeps its distance past thin walls.

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace pq {

class CameraBoom : public Component {
 public:
  static constexpr std::string_view kTypeName = "CameraBoom";
  using Base = Component;

  Ref<Node> Pivot;         // where the boom starts: a node at the player's chest
  float Clearance = 0.4f;  // metres kept between the camera and any solid
  float InSpeed = 10;      // per second: the share of the way in closed each second
  float OutSpeed = 2;      // per second, going back out
  Vec3 FullOffset{0};      // the camera's place under its rig with nothing in the way (from the scene)
  float Extension = 1;     // how far out the camera is, from 0 (at the pivot) to 1 (FullOffset)

  void OnStart() override;
  void OnLateFrame() override { Place(); }
  // Puts the camera on its boom for this frame; later calls in the same frame do nothing, so
  // whoever needs the camera settled (the see-through) may call it first.
  void Place();

  static void Reflect(TypeBuilder<CameraBoom>& t);

 private:
  // The farthest place from `from` along `direction` (unit), at most `length` metres out, where a
  // ball of `radius` round the camera touches no solid: in half-metre steps, 0 when there is none.
  float ClearLength(Vec3 from, Vec3 direction, float length, float radius);
  bool Clear(Vec3 point, float radius);

  uint64_t placedFrame_ = 0;
  Vec3 placedLocal_{0};  // where Place left the camera under its rig; anything else moved it since
  std::vector<CollisionShape*> shapes_;
};

}  // namespace pq
