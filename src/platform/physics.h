#pragma once
// 3D physics: collision shapes, rigid bodies, the capsule character mover and the world's queries.
// y is up, lengths are metres, times seconds, masses kilograms, angles degrees unless named
// otherwise. Game code sees only this header; the simulation behind it stays private.
//
// A shape belongs to the nearest PhysicsBody in the world on its object or an ancestor; the body
// moves all its shapes as one. A shape with no body is static; moving its node moves it (checked
// once per fixed step). CapsuleController is itself a CollisionShape, so triggers, contacts and
// queries report characters the same way as any other shape, except that two characters never
// begin a contact with each other: their movers keep them apart and OnControllerTouch tells of it.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

class Engine;
class SceneObject;
class PhysicsBody;
class CapsuleController;

namespace physics_detail {
class Backend;
struct ShapeProxy;
struct BodyProxy;
}  // namespace physics_detail

inline constexpr int kLayerCount = 32;
// By convention, objects on this layer are left out of queries unless a mask names it; a scene's
// LayerSettings may leave out more.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t LayerBit(int layer) { return 1u << layer; }

// Which layers a query looks at: explicit bits, or the world's default set (every layer but those
// marked as ignored by queries), which only the world knows.
class LayerMask {
 public:
  struct DefaultSet {};
  constexpr LayerMask(uint32_t bits) : bits_(bits) {}
  constexpr LayerMask(DefaultSet) : isDefault_(true) {}
  constexpr bool isDefault() const { return isDefault_; }
  constexpr uint32_t bits() const { return bits_; }

 private:
  uint32_t bits_ = 0;
  bool isDefault_ = false;
};
inline constexpr LayerMask::DefaultSet kDefaultLayers{};
inline constexpr Vec3 kDefaultGravity{0, -9.81f, 0};  // m/s²

enum class ForceMode {
  Force,           // newtons, spread over the next fixed step: Δv = F·Δt/m
  Impulse,         // newton-seconds, at once: Δv = J/m
  VelocityChange,  // m/s, at once, mass ignored
  Acceleration,    // m/s², over the next fixed step, mass ignored
};

enum class ShapeKind { Box, Sphere, Capsule };

// A shape's size. Scale is not applied in what a component returns; the world applies its node's.
struct ShapeGeometry {
  ShapeKind kind = ShapeKind::Box;
  Vec3 halfExtents{0.5f};  // boxes
  float radius = 0.5f;     // spheres and capsules
  float height = 2.0f;     // capsules: total height, both caps included, along local y
  friend bool operator==(const ShapeGeometry&, const ShapeGeometry&) = default;
};

// OnCollisionBegin's payload, from the receiver's side. Pointers are valid during the call only.
struct Contact {
  CollisionShape* shape = nullptr;       // the receiver's shape in the pair
  CollisionShape* otherShape = nullptr;  // a CapsuleController when the other side is a character
  SceneObject* other = nullptr;          // otherShape's object
  PhysicsBody* otherBody = nullptr;      // the body otherShape belongs to; null for static shapes
  Vec3 point{0};                         // world
  Vec3 normal{0, 1, 0};                  // unit, world, pointing from the other towards the receiver
};

// OnControllerTouch's payload. Pointers are valid during the call only.
struct ControllerTouch {
  CollisionShape* shape = nullptr;  // what the capsule touched
  SceneObject* object = nullptr;    // shape's object
  PhysicsBody* body = nullptr;      // shape's body, if any
  Vec3 point{0};
  Vec3 normal{0, 1, 0};             // unit, from the touched surface towards the capsule
  Vec3 moveDirection{0};            // unit, the direction of the whole Move
  float moveLength = 0;             // metres the capsule had travelled in this Move when it touched
};

struct RaycastHit {
  CollisionShape* shape = nullptr;
  SceneObject* object = nullptr;
  PhysicsBody* body = nullptr;  // on the object or an ancestor; null for static shapes
  Vec3 point{0};
  Vec3 normal{0, 1, 0};
  float distance = 0;  // metres from the origin along the ray
};

// --- shapes --------------------------------------------------------------------------------------

// Scale: boxes take their node's lossy scale per axis; spheres the largest axis; capsules y along
// their length and the larger of x and z across (a skew from rotated parents is ignored). Disabling the component or deactivating the object takes the
// shape out of the world; it comes back when both are on again.
class CollisionShape : public Component {
 public:
  static constexpr std::string_view kTypeName = "CollisionShape";
  using Base = Component;
  static void Reflect(TypeBuilder<CollisionShape>& t) {
    t.Field("center", &CollisionShape::center).Field("isTrigger", &CollisionShape::isTrigger);
  }

  // Offset of the shape's middle from its node, in the node's axes and scale (metres before scale).
  Vec3 center{0};
  // Triggers have no contact response; they report overlapping shapes through OnTriggerStay.
  bool isTrigger = false;

  virtual ShapeGeometry geometry() const = 0;
  // The body that moves this shape, or null while it is static or out of the world.
  PhysicsBody* body() const;
  bool inWorld() const { return proxy_ != nullptr; }

  // When the shape becomes live: it joins the world, into its body's compound when it has one.
  void OnEnable() override;
  // When it stops being live: it leaves the world at once, so it is in no later query or event.
  void OnDisable() override;

 private:
  friend class physics_detail::Backend;
  physics_detail::ShapeProxy* proxy_ = nullptr;
};

class BoxShape : public CollisionShape {
 public:
  static constexpr std::string_view kTypeName = "BoxShape";
  using Base = CollisionShape;
  static void Reflect(TypeBuilder<BoxShape>& t) { t.Field("size", &BoxShape::size); }

  Vec3 size{1};  // full extents along the node's axes, metres before scale
  ShapeGeometry geometry() const override;
};

class SphereShape : public CollisionShape {
 public:
  static constexpr std::string_view kTypeName = "SphereShape";
  using Base = CollisionShape;
  static void Reflect(TypeBuilder<SphereShape>& t) { t.Field("radius", &SphereShape::radius); }

  float radius = 0.5f;
  ShapeGeometry geometry() const override;
};

class CapsuleShape : public CollisionShape {
 public:
  static constexpr std::string_view kTypeName = "CapsuleShape";
  using Base = CollisionShape;
  static void Reflect(TypeBuilder<CapsuleShape>& t) {
    t.Field("radius", &CapsuleShape::radius).Field("height", &CapsuleShape::height);
  }

  float radius = 0.5f;
  float height = 2.0f;  // total, caps included; below 2·radius it is a sphere
  ShapeGeometry geometry() const override;
};

// --- bodies --------------------------------------------------------------------------------------

// A rigid body made of every shape below it that has no nearer body. Its centre of mass is its
// node's origin. Dynamic bodies write their pose back to their node after each fixed step;
// kinematic ones follow their node, never sleep, and push dynamic bodies without being pushed;
// they pass through static shapes without a contact (neither can move the other).
// Fields are read at every fixed step, so they may change at run time.
class PhysicsBody : public Component {
 public:
  static constexpr std::string_view kTypeName = "PhysicsBody";
  using Base = Component;
  static void Reflect(TypeBuilder<PhysicsBody>& t) {
    t.Field("mass", &PhysicsBody::mass)
        .Field("isKinematic", &PhysicsBody::isKinematic)
        .Field("useGravity", &PhysicsBody::useGravity)
        .Field("drag", &PhysicsBody::drag)
        .Field("angularDrag", &PhysicsBody::angularDrag)
        .Field("freezeRotation", &PhysicsBody::freezeRotation);
  }

  float mass = 1;  // kg; values below 1 g are taken as 1 g
  bool isKinematic = false;
  bool useGravity = true;
  // Per second: velocity shrinks by a factor e^(−drag) each second with nothing else acting.
  float drag = 0;
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  // m/s, world. Setting wakes the body; kinematic bodies report the speed their node moved at.
  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  // Radians per second about world axes.
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& w);
  // Through the centre of mass. Ignored by kinematic bodies; Force and Acceleration are also
  // ignored while the body is out of the world (they act over a step that it will not take).
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  // Pushes along the line from `centre` (shifted down by `upwardsModifier` for the direction only)
  // to the body, with a strength falling linearly from `strength` at the centre to 0 at `radius`.
  // Nothing beyond the radius.
  void AddExplosionForce(float strength, const Vec3& centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  bool IsSleeping() const;
  void WakeUp();

  // When the body becomes live: the shapes below it that have no nearer body join it.
  void OnEnable() override;
  // When it stops being live: its shapes fall back to static (or to an outer body).
  void OnDisable() override;
  // A pooled copy starts its new life at rest, as a fresh copy does.
  void OnReuse() override;

 private:
  friend class physics_detail::Backend;
  physics_detail::BodyProxy* proxy_ = nullptr;
  Vec3 velocity_{0};  // kept while out of the world
  Vec3 angularVelocity_{0};
};

// --- the character mover -------------------------------------------------------------------------

// An upright capsule moved only by Move: collide and slide, step up onto low obstacles, stand on
// ground no steeper than slopeLimit. It is not pushed by bodies and has no gravity of its own; the
// caller puts gravity into the displacement. Teleport it by setting its node. It never tilts, so
// `center` is an offset in world axes (scaled); the default keeps the capsule's middle on the node.
// `isTrigger` is ignored: a controller is always solid to others while its collision is on.
class CapsuleController : public CollisionShape {
 public:
  static constexpr std::string_view kTypeName = "CapsuleController";
  using Base = CollisionShape;
  static void Reflect(TypeBuilder<CapsuleController>& t) {
    t.Field("radius", &CapsuleController::radius)
        .Field("height", &CapsuleController::height)
        .Field("skinWidth", &CapsuleController::skinWidth)
        .Field("stepOffset", &CapsuleController::stepOffset)
        .Field("slopeLimit", &CapsuleController::slopeLimit);
  }

  float radius = 0.5f;
  float height = 2.0f;      // total, caps included
  float skinWidth = 0.08f;  // the gap the capsule keeps from what it touches
  float stepOffset = 0.3f;  // highest ledge it steps onto
  float slopeLimit = 45;    // degrees; steeper ground is a wall

  ShapeGeometry geometry() const override;

  // Moves by `displacement` (world metres), stopping at and sliding along what is in the way, and
  // calls OnControllerTouch on this object's components once per shape touched, before returning.
  // With collision off (or out of the world) it moves the full displacement.
  void Move(const Vec3& displacement);
  // The last Move had a downward part and ended on walkable ground.
  bool isGrounded() const { return grounded_; }
  // Off: passes through everything and is invisible to queries, triggers and contacts.
  void SetCollisionEnabled(bool enabled);
  bool collisionEnabled() const { return collisionEnabled_; }

 private:
  friend class physics_detail::Backend;
  bool grounded_ = false;
  bool collisionEnabled_ = true;
};

// --- the world -----------------------------------------------------------------------------------

// Owned by the engine (engine.physics()); components join and leave it on their own, at once.
// Moved nodes and changed fields (size, isTrigger, layer, body settings) reach it at the next
// fixed step; queries in between see the world as that step left it. CapsuleController::Move is
// the exception: the capsule is where Move put it as soon as Move returns.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // One fixed step of `dt` seconds: shapes and kinematic bodies whose nodes moved are brought
  // along, the simulation advances, dynamic bodies are written back to their nodes, then
  // OnTriggerStay and OnCollisionBegin are called. Handlers may create, destroy and deactivate.
  void Step(float dt);

  // Symmetric; every pair of layers collides until told otherwise. Queries ignore the matrix.
  void SetLayerCollision(int a, int b, bool collide);
  // The default set of layers for queries: every layer but the ignored ones (kIgnoreRaycastLayer
  // until told otherwise).
  void SetIgnoredByQueries(uint32_t layers) {
    ignoredByQueries_ = layers;
    NoteChange();
  }
  uint32_t Bits(LayerMask mask) const { return mask.isDefault() ? kAllLayers & ~ignoredByQueries_ : mask.bits(); }
  bool LayersCollide(int a, int b) const;
  void SetGravity(const Vec3& gravity);
  Vec3 gravity() const;

  // The nearest hit along the ray within maxDistance (metres; `direction` need not be unit).
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
               LayerMask layerMask = kDefaultLayers, bool includeTriggers = false) const;
  // Every hit along the ray, nearest first; returns how many were put in `out` (which is cleared).
  int RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, std::vector<RaycastHit>& out,
                 LayerMask layerMask = kDefaultLayers, bool includeTriggers = false) const;
  // Every shape whose volume meets the sphere; returns how many were put in `out` (cleared first).
  int OverlapSphere(const Vec3& centre, float radius, std::vector<CollisionShape*>& out,
                    LayerMask layerMask = kDefaultLayers, bool includeTriggers = false) const;

  // Whether the bounding box of any body in the world (its solid shapes, as queries see them now)
  // comes within `radius` of `centre`; also true while a body waits to be built at the next step.
  // A cheap bound: no ray or overlap shorter than the radius can meet a body's shape when this is
  // false.
  bool AnyBodyNear(const Vec3& centre, float radius) const;

  // Moves on whenever the answer of a query may have changed: a step, a character's move, shapes or
  // bodies joining, leaving or being rebuilt, a layer or a parent changing, the query layers. Equal
  // counts mean every ray and overlap would answer as before, so an answer may be remembered.
  uint64_t changeCount() const;
  // For what the physics world cannot see happen: an object's layer or parent.
  void NoteChange();

  // Shapes and bodies in the world (controllers with collision off are not counted).
  int shapeCount() const;
  int bodyCount() const;

 private:
  friend class CollisionShape;
  friend class PhysicsBody;
  friend class CapsuleController;
  physics_detail::Backend& backend() const { return *backend_; }
  std::unique_ptr<physics_detail::Backend> backend_;
  uint32_t ignoredByQueries_ = LayerBit(kIgnoreRaycastLayer);
};

// The scene's own layer rules, applied while it is loaded: the layers its queries leave out by
// default (besides the conventional ignore-raycast layer, listed here too if it should stay out).
class LayerSettings : public Component {
 public:
  static constexpr std::string_view kTypeName = "LayerSettings";
  using Base = Component;

  std::vector<int> IgnoreRaycast{kIgnoreRaycastLayer};

  void OnCreate() override;
  void OnDestroy() override;

  static void Reflect(TypeBuilder<LayerSettings>& t);
};

}  // namespace pq
