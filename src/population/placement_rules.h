#pragma once
// What makes a placement of a roaming actor invisible to the player and safe for the traffic,
// on top of the manager's choice of the nearest free waypoint:
//
//   - an actor that the camera sees is not moved, nor put down where the camera would see it;
//   - an actor is not moved again within kRelocationRest seconds of its last placement, so one
//     that lands somewhere it would ask again from cannot hop from path to path every frame;
//   - a vehicle is put down only where its box meets no other vehicle and no person.
//
// It also keeps the tallies a run reports: every relocation, those the camera saw (where the
// actor was or where it landed) and those within a second of the actor's previous placement, and
// the frames in which two vehicles' boxes overlap.

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/view/camera.h"

namespace pq {

class Character;
class Vehicle;

// Seconds of game time an actor stays where it was placed before it may be placed again.
inline constexpr double kRelocationRest = 1.5;

// Metres kept free round a vehicle put down: between its middle and any other vehicle's (vehicles
// all drive at one speed, so the gap left at placement stays, and it must be enough for two cars
// following each other round a corner not to meet), and round its box from people.
inline constexpr float kVehicleSpacing = 7.0f;
inline constexpr float kPersonGap = 1.0f;

// An upright box on the ground plane: a centre, two unit axes across (right) and along (forward)
// in x and z, the half sizes along them, and the heights it spans.
struct Footprint {
  Vec3 center{0};
  Vec2 right{1, 0};
  Vec2 forward{0, 1};
  Vec2 half{0.5f, 0.5f};  // across, along; metres
  float bottom = 0, top = 0;
};

// The size of the box that stands for a vehicle and the offset of its centre from its node: the
// box shape on its own object, or a small car's when it has none or is not made yet (null).
struct CarDimensions {
  Vec3 size{0};
  Vec3 offset{0};
};
CarDimensions DimensionsOf(const Vehicle* vehicle);
// A vehicle's box as it would stand at `position` facing `rotation`: the box shape on its own
// object (the whole car), or a small car's size when it has none or is not made yet (null).
Footprint VehicleFootprint(const Vehicle* vehicle, const Vec3& position, const Quat& rotation);
// A vehicle's footprint at a node that seldom moves (a waypoint), kept for the last box size asked
// about there until the node moves: cars left behind try the same waypoints frame after frame.
class FootprintMemo {
 public:
  // VehicleFootprint(vehicle, node's position, node's rotation), and the bounds round it.
  const Footprint& At(const Vehicle* vehicle, const Node& node);
  const Bounds& bounds() const { return bounds_; }  // of the last At

 private:
  bool known_ = false;
  uint64_t pose_ = 0;
  Vec3 size_{0}, offset_{0};
  Footprint box_;
  Bounds bounds_;
};
// The same box with `across` and `along` metres more on every side.
Footprint Grown(Footprint box, float across, float along);
// Whether two boxes share any volume; touching faces do not count.
bool Overlaps(const Footprint& a, const Footprint& b);
// Whether two vehicles' middles are closer than kVehicleSpacing.
bool Crowds(const Footprint& a, const Footprint& b);
// A person's upright capsule: where its bottom is and how wide and tall it is.
struct Upright {
  Vec3 feet{0};
  float radius = 0, height = 0;
};
// The capsule of a person's controller, or a person's size at its node without one.
Upright PersonUpright(const Character& person);
// Whether a person's upright capsule meets the box.
bool Overlaps(const Footprint& box, const Upright& person);
bool Overlaps(const Footprint& box, const Character& person);
// Whether two boxes can be told apart by their middles alone: far enough apart that they neither
// overlap nor crowd each other. A cheap test before the exact ones, never true where they would be.
bool FarApart(const Footprint& a, const Footprint& b);
// The same for a box and a person.
bool FarApart(const Footprint& box, const Upright& person);

// Whether the main camera's view holds any of `box`; no camera sees nothing.
bool SeenByCamera(Scene& scene, const Bounds& box);
// The same for a camera found once for many questions (Camera::Main); null sees nothing.
bool SeenBy(const Camera* camera, const Bounds& box);

// The upright box that holds a footprint, turned as it may be.
Bounds BoundsOf(const Footprint& box);
// The box a person fills, were its node at `position`.
Bounds PersonBounds(const Vec3& position);
// The box a person or vehicle fills, were its node at `position` facing `rotation`.
Bounds ActorBounds(const SceneObject& actor, const Vec3& position, const Quat& rotation);

struct RelocationTally {
  int64_t total = 0;
  int64_t inView = 0;          // the camera saw the actor where it was or where it landed
  int64_t withinASecond = 0;   // less than a second after the same actor's previous placement
  int64_t vehicleOverlapFrames = 0;
};

}  // namespace pq
