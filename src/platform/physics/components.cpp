// The physics components' own side: registration, geometry, and handing work to the backend.

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/physics/backend.h"

namespace pq {

const TypeRegistration<CollisionShape> kCollisionShapeType;
const TypeRegistration<BoxShape> kBoxShapeType;
const TypeRegistration<SphereShape> kSphereShapeType;
const TypeRegistration<CapsuleShape> kCapsuleShapeType;
const TypeRegistration<PhysicsBody> kPhysicsBodyType;
const TypeRegistration<CapsuleController> kCapsuleControllerType;
const TypeRegistration<LayerSettings> kLayerSettingsType;

void LayerSettings::Reflect(TypeBuilder<LayerSettings>& t) { t.Field("IgnoreRaycast", &LayerSettings::IgnoreRaycast); }

// Builds one mask from the layers listed, and duplicates merge in the OR. The mask replaces the
// previous one whole, so an empty list hands over 0 and even kIgnoreRaycastLayer is no longer
// ignored.
void LayerSettings::OnCreate() {
  uint32_t ignored = 0;
  for (int layer : IgnoreRaycast) {
    // A bad entry is logged and skipped before LayerBit sees it; the other entries still count.
    if (layer >= 0 && layer < kLayerCount) ignored |= LayerBit(layer);
    else engine().log().Warn("LayerSettings on \"" + object().name() + "\": there is no layer " + std::to_string(layer));
  }
  engine().physics().SetIgnoredByQueries(ignored);
}

// Goes back to the mask with kIgnoreRaycastLayer alone, not to whatever was set before OnCreate
// ran.
void LayerSettings::OnDestroy() { engine().physics().SetIgnoredByQueries(LayerBit(kIgnoreRaycastLayer)); }

// --- shapes --------------------------------------------------------------------------------------

PhysicsBody* CollisionShape::body() const { return proxy_ && proxy_->body ? proxy_->body->body : nullptr; }

void CollisionShape::OnEnable() { engine().physics().backend().AddShape(*this); }
void CollisionShape::OnDisable() { engine().physics().backend().RemoveShape(*this); }

// A negative size counts as its absolute value: size (2, -4, 1) gives half extents (1, 2, 0.5).
ShapeGeometry BoxShape::geometry() const {
  ShapeGeometry g;
  g.kind = ShapeKind::Box;
  g.halfExtents = glm::abs(size) * 0.5f;
  return g;
}

ShapeGeometry SphereShape::geometry() const {
  ShapeGeometry g;
  g.kind = ShapeKind::Sphere;
  g.radius = std::abs(radius);
  return g;
}

ShapeGeometry CapsuleShape::geometry() const {
  ShapeGeometry g;
  g.kind = ShapeKind::Capsule;
  g.radius = std::abs(radius);
  // The height can't fall below the two round ends: radius 0.5 with height 0.6 gives 1.0, which is
  // just a sphere.
  g.height = std::max(std::abs(height), 2 * g.radius);
  return g;
}

// --- bodies --------------------------------------------------------------------------------------

void PhysicsBody::OnEnable() { engine().physics().backend().AddBody(*this); }
void PhysicsBody::OnDisable() { engine().physics().backend().RemoveBody(*this); }

// velocity() and angularVelocity() answer from these fields while the body has no proxy, so a
// pooled copy must not bring its last life's motion into the next.
void PhysicsBody::OnReuse() {
  velocity_ = Vec3(0);
  angularVelocity_ = Vec3(0);
}

// The velocity has two homes: the backend while proxy_ is set, velocity_ otherwise. SetVelocity
// picks by the same test, so a value set before the body is enabled reads back correctly.
Vec3 PhysicsBody::velocity() const { return proxy_ ? engine().physics().backend().Velocity(*this) : velocity_; }

void PhysicsBody::SetVelocity(const Vec3& v) {
  if (proxy_)
    engine().physics().backend().SetVelocity(*this, v);
  else
    velocity_ = v;
}

Vec3 PhysicsBody::angularVelocity() const {
  return proxy_ ? engine().physics().backend().AngularVelocity(*this) : angularVelocity_;
}

void PhysicsBody::SetAngularVelocity(const Vec3& w) {
  if (proxy_)
    engine().physics().backend().SetAngularVelocity(*this, w);
  else
    angularVelocity_ = w;
}

// Kinematic bodies ignore forces. Without a proxy only Impulse and VelocityChange have an effect,
// because they change the velocity at once; any other mode is dropped here, as there is no step to
// apply it over.
void PhysicsBody::AddForce(const Vec3& force, ForceMode mode) {
  if (isKinematic) return;
  if (proxy_) {
    engine().physics().backend().AddForce(*this, force, mode);
    return;
  }
  // The floor keeps a zero or negative mass from dividing by zero or turning the push round. An
  // impulse of 10 on mass 2 adds 5 to the velocity.
  const float m = std::max(mass, 1e-3f);
  if (mode == ForceMode::Impulse) velocity_ += force / m;
  if (mode == ForceMode::VelocityChange) velocity_ += force;
}

// Pushes this one body away from `centre`, fading linearly to nothing at `radius`. The caller
// finds the bodies and calls this for each. The distance is measured to the node's position, not
// to the nearest point of its shapes.
void PhysicsBody::AddExplosionForce(float strength, const Vec3& centre, float radius, float upwardsModifier,
                                    ForceMode mode) {
  if (radius <= 0) return;
  const Vec3 at = node().position();
  const float distance = glm::length(at - centre);
  // Beyond this check the factor 1 - distance / radius lies above 0 and at most 1. Without it a
  // body outside the radius would get a negative factor and be pulled inwards.
  if (distance >= radius) return;
  // The shifted centre lifts what it hits; the fall-off still counts from the real one.
  const Vec3 away = at - (centre - Vec3(0, upwardsModifier, 0));
  // With the centre at the origin and a modifier of 1, a body at (1, 0, 0) gets away = (1, 1, 0),
  // a push at 45 degrees upwards. A body right on the shifted centre has no direction to
  // normalise, so it goes straight up.
  const float length = glm::length(away);
  const Vec3 direction = length > 1e-6f ? away / length : kUp;
  // Strength 100, radius 10 and distance 4 give 100 * (1 - 0.4) = 60.
  AddForce(direction * (strength * (1 - distance / radius)), mode);
}

bool PhysicsBody::IsSleeping() const { return proxy_ && engine().physics().backend().IsSleeping(*this); }

void PhysicsBody::WakeUp() {
  if (proxy_) engine().physics().backend().WakeUp(*this);
}

// --- the character mover -------------------------------------------------------------------------

ShapeGeometry CapsuleController::geometry() const {
  ShapeGeometry g;
  g.kind = ShapeKind::Capsule;
  g.radius = std::abs(radius);
  // The same lower limit as in CapsuleShape::geometry; keep the two in step.
  g.height = std::max(std::abs(height), 2 * g.radius);
  return g;
}

void CapsuleController::Move(const Vec3& displacement) { engine().physics().backend().Move(*this, displacement); }

void CapsuleController::SetCollisionEnabled(bool enabled) {
  // The backend hears of real changes only, so setting the same value every frame costs nothing.
  if (collisionEnabled_ == enabled) return;
  collisionEnabled_ = enabled;
  engine().physics().backend().SetControllerCollision(*this, enabled);
}

// --- the world -----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : backend_(std::make_unique<physics_detail::Backend>(engine)) {}
// Defaulted here rather than in the class because destroying the unique_ptr needs the complete
// Backend type, which backend.h supplies.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float dt) { backend_->Step(dt); }

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  // Valid layers run from 0 to kLayerCount - 1. A pair outside that is ignored here, and
  // LayersCollide answers false for it.
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
  backend_->SetLayerCollision(a, b, collide);
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return backend_->LayersCollide(a, b);
}

void PhysicsWorld::SetGravity(const Vec3& gravity) { backend_->SetGravity(gravity); }
Vec3 PhysicsWorld::gravity() const { return backend_->gravity(); }

// `hit` is written only when the result is true; on a miss it keeps what the caller had in it.
bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           LayerMask layerMask, bool includeTriggers) const {
  return backend_->Raycast(origin, direction, maxDistance, &hit, nullptr, Bits(layerMask), includeTriggers);
}

int PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                             std::vector<RaycastHit>& out, LayerMask layerMask, bool includeTriggers) const {
  // The backend appends and then sorts the whole list, so hits left from an earlier call would mix
  // with the new ones.
  out.clear();
  backend_->Raycast(origin, direction, maxDistance, nullptr, &out, Bits(layerMask), includeTriggers);
  return int(out.size());
}

int PhysicsWorld::OverlapSphere(const Vec3& centre, float radius, std::vector<CollisionShape*>& out,
                                LayerMask layerMask, bool includeTriggers) const {
  // The backend returns the size of the whole list and skips shapes already in it, so leftovers
  // would spoil both the count and the search.
  out.clear();
  return backend_->OverlapSphere(centre, radius, out, Bits(layerMask), includeTriggers);
}

bool PhysicsWorld::AnyBodyNear(const Vec3& centre, float radius) const { return backend_->AnyBodyNear(centre, radius); }

uint64_t PhysicsWorld::changeCount() const { return backend_->changeCount(); }
void PhysicsWorld::NoteChange() { backend_->NoteChange(); }

int PhysicsWorld::shapeCount() const { return backend_->shapeCount(); }
int PhysicsWorld::bodyCount() const { return backend_->bodyCount(); }

}  // namespace pq
