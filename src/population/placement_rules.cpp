/*
 * Turns an actor's pose into a simple volume, an oriented box for a vehicle and an upright capsule
 * for a person, and tells whether such volumes meet, crowd each other or stand in the camera's
 * view. DimensionsOf feeds FootprintOf, whose boxes go to the exact tests, to the cheap FarApart
 * ones and, through BoundsOf, to the frustum test. Heights are compared as plain intervals and the
 * rest is worked out in x and z, so a tilted car is treated as level. FootprintMemo alone keeps
 * results between calls.
 */
#include "population/placement_rules.h"

#include <algorithm>
#include <cmath>

#include "core/character.h"
#include "platform/physics.h"
#include "population/vehicle.h"

namespace pq {

namespace {

// A small car, for a vehicle whose template gives its own object no box.
constexpr Vec3 kCarSize{1.8f, 1.4f, 4.0f};
// A person's box when it has no controller to say: shoulders and height.
constexpr float kPersonRadius = 0.5f;
constexpr float kPersonHeight = 2.0f;

// A direction that points almost straight up or down has no heading left; it becomes (0, 1) rather
// than a division by nearly zero.
Vec2 Flat(const Vec3& v) {
  const Vec2 f(v.x, v.z);
  const float length = glm::length(f);
  return length > 1e-6f ? f / length : Vec2(0, 1);
}

// Half the box's extent along the unit axis `axis`.
float Reach(const Footprint& box, Vec2 axis) {
  // Each half side adds the length of its shadow on the axis. A box with half sizes 0.9 and 2
  // turned by 45 degrees reaches 0.64 + 1.41 = 2.05 along x.
  return box.half.x * std::abs(glm::dot(box.right, axis)) + box.half.y * std::abs(glm::dot(box.forward, axis));
}

bool Separated(const Footprint& a, const Footprint& b, Vec2 axis) {
  const Vec2 between(b.center.x - a.center.x, b.center.z - a.center.z);
  return std::abs(glm::dot(between, axis)) >= Reach(a, axis) + Reach(b, axis);
}

Footprint FootprintOf(const CarDimensions& car, const Vec3& position, const Quat& rotation) {
  const Vec3 size = car.size;
  const Vec3 offset = car.offset;
  Footprint f;
  // The offset is turned with the car but not scaled here, so it must already be in world metres,
  // as Vehicle::box() gives it.
  f.center = position + rotation * offset;
  f.right = Flat(rotation * kRight);
  f.forward = Flat(rotation * kForward);
  f.half = Vec2(size.x, size.z) * 0.5f;
  f.bottom = f.center.y - size.y / 2;
  f.top = f.center.y + size.y / 2;
  return f;
}

}  // namespace

CarDimensions DimensionsOf(const Vehicle* vehicle) {
  if (!vehicle || !vehicle->box().shaped) return {kCarSize, Vec3(0, kCarSize.y / 2, 0)};
  return {vehicle->box().size, vehicle->box().offset};
}

Footprint VehicleFootprint(const Vehicle* vehicle, const Vec3& position, const Quat& rotation) {
  return FootprintOf(DimensionsOf(vehicle), position, rotation);
}

const Footprint& FootprintMemo::At(const Vehicle* vehicle, const Node& node) {
  const CarDimensions car = DimensionsOf(vehicle);
  const uint64_t pose = node.poseVersion();
  // The size is compared too, since different vehicles ask at one node. The node itself is not,
  // only its pose version, so a memo must serve a single node; the next At may overwrite the box
  // returned.
  if (known_ && pose == pose_ && car.size == size_ && car.offset == offset_) return box_;
  box_ = FootprintOf(car, node.position(), node.rotation());
  bounds_ = BoundsOf(box_);
  known_ = true;
  pose_ = pose;
  size_ = car.size;
  offset_ = car.offset;
  return box_;
}

Footprint Grown(Footprint box, float across, float along) {
  box.half += Vec2(across, along);
  return box;
}

bool Overlaps(const Footprint& a, const Footprint& b) {
  if (a.top <= b.bottom || b.top <= a.bottom) return false;
  // Two rectangles are apart exactly when their shadows are apart along one of their side
  // directions, so a single separating axis settles it.
  for (const Vec2 axis : {a.right, a.forward, b.right, b.forward})
    if (Separated(a, b, axis)) return false;
  return true;
}

bool Crowds(const Footprint& a, const Footprint& b) {
  const Vec3 d = a.center - b.center;
  return glm::dot(d, d) < kVehicleSpacing * kVehicleSpacing;
}

Upright PersonUpright(const Character& person) {
  Upright u{person.node().position(), kPersonRadius, kPersonHeight};
  if (const CapsuleController* capsule = person.GetComponent<CapsuleController>()) {
    const Vec3 scale = person.node().lossyScale();
    u.radius = capsule->radius * std::max(scale.x, scale.z);
    u.height = capsule->height * scale.y;
    // The controller's centre is its middle, so half the height is taken off to get the feet: a
    // centre 1 metre up with a height of 2 puts them at the node.
    u.feet += capsule->center * scale - Vec3(0, u.height / 2, 0);
  }
  return u;
}

bool Overlaps(const Footprint& box, const Character& person) { return Overlaps(box, PersonUpright(person)); }

namespace {

// A centimetre more than any reach, so that rounding in the exact tests cannot tell otherwise.
constexpr float kFarMargin = 0.01f;

float HorizontalSquared(const Vec3& a, const Vec3& b) {
  const float x = a.x - b.x, z = a.z - b.z;
  return x * x + z * z;
}

}  // namespace

bool FarApart(const Footprint& a, const Footprint& b) {
  // Boxes overlap only inside the sum of their corner reaches; vehicles crowd only inside the
  // spacing, which the height difference can only lengthen.
  const float reach = std::max(glm::length(a.half) + glm::length(b.half), kVehicleSpacing) + kFarMargin;
  return HorizontalSquared(a.center, b.center) > reach * reach;
}

bool FarApart(const Footprint& box, const Upright& person) {
  // The reach comes from the box as passed: a box widened with Grown for the exact test must be
  // given widened here too.
  const float reach = glm::length(box.half) + person.radius + kFarMargin;
  return HorizontalSquared(box.center, person.feet) > reach * reach;
}

bool Overlaps(const Footprint& box, const Upright& person) {
  const Vec3 feet = person.feet;
  const float radius = person.radius, height = person.height;
  // The height test takes the capsule as a cylinder; its rounded ends are not considered.
  if (box.top <= feet.y || feet.y + height <= box.bottom) return false;
  // The point of the box nearest the capsule's axis, in the box's own axes.
  const Vec2 d(feet.x - box.center.x, feet.z - box.center.z);
  // Clamping leaves a middle inside the box where it is, so the gap is zero. With a half width of
  // 0.9, a person 1.2 metres to the side leaves a gap of 0.3 and meets the box at radius 0.5; at
  // 1.5 metres the gap is 0.6 and it does not.
  const float across = std::clamp(glm::dot(d, box.right), -box.half.x, box.half.x);
  const float along = std::clamp(glm::dot(d, box.forward), -box.half.y, box.half.y);
  const Vec2 gap = d - box.right * across - box.forward * along;
  return glm::dot(gap, gap) < radius * radius;
}

bool SeenByCamera(Scene& scene, const Bounds& box) { return SeenBy(Camera::Main(scene), box); }

bool SeenBy(const Camera* camera, const Bounds& box) { return camera && TestPlanesAABB(camera->FrustumPlanes(), box); }

Bounds BoundsOf(const Footprint& f) {
  const float x = Reach(f, Vec2(1, 0)), z = Reach(f, Vec2(0, 1));
  return Bounds::FromMinMax(Vec3(f.center.x - x, f.bottom, f.center.z - z), Vec3(f.center.x + x, f.top, f.center.z + z));
}

Bounds PersonBounds(const Vec3& position) {
  return Bounds{position + Vec3(0, kPersonHeight / 2, 0), Vec3(kPersonRadius, kPersonHeight / 2, kPersonRadius)};
}

Bounds ActorBounds(const SceneObject& actor, const Vec3& position, const Quat& rotation) {
  if (const Vehicle* vehicle = actor.GetComponent<Vehicle>()) return BoundsOf(VehicleFootprint(vehicle, position, rotation));
  // Whatever has no Vehicle component counts as a person of the fixed size, and its rotation is
  // ignored.
  return PersonBounds(position);
}

}  // namespace pq
