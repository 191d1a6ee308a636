#pragma once
// The Bullet side of the physics world. Private to src/platform/physics.
//
// Every shape has a proxy. Static shapes, triggers and controllers each own one Bullet collision
// object; the solid shapes of a body are children of the body's compound. Bullet shapes carry
// their proxy in their user pointer and Bullet objects an ObjectTag, so every Bullet result (ray,
// sweep, contact point) leads back to a CollisionShape, compound children through their index.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/physics.h"
#include "platform/physics/resting_changes.h"
#include "platform/scene/ref.h"

namespace pq::physics_detail {

enum class ObjectKind { Static, Trigger, Controller, Body };

// What every Bullet collision object's user pointer leads to.
struct ObjectTag {
  ObjectKind kind = ObjectKind::Static;
  int layer = 0;
  ShapeProxy* shape = nullptr;  // for objects made of one shape
  BodyProxy* body = nullptr;    // for bodies (and triggers riding on one)
  RestingPlace restingPlace;    // its leaf's place in the resting tree, see RestingChanges
};

// An upright capsule as the mover's sweep sees it: the segment between its caps' centres, and its
// radius.
struct UprightCapsule {
  btVector3 centre;
  float halfHeight = 0;
  float radius = 0;
};

// A box standing upright (turned about y at most), as the sweep sees it: Bullet keeps a box as a
// smaller core box with its margin rounded round it.
struct UprightBox {
  btTransform pose;
  btVector3 core;  // half extents of the core
  float margin = 0;
};

// A leaf of Bullet's broadphase a Move may meet: its object, the bounds the broadphase keeps, and
// what the mover makes of it, worked out once per Move.
struct NearLeaf {
  // Nothing to meet; another character or an upright box, which the mover answers itself where it
  // can; or a shape only Bullet answers.
  enum class Form : uint8_t { Passable, Capsule, Box, General };
  const btCollisionObject* object = nullptr;
  const btDbvtNode* node = nullptr;  // its leaf in the tree, while the tree stays as it was
  btDbvtVolume bounds;
  Form form = Form::General;
  UprightCapsule capsule;  // for Form::Capsule
  UprightBox box;          // for Form::Box
};

// What a character (or a car) meets of Bullet's tree of resting objects (the static city, sleeping
// bodies, people standing still) in a box round where it goes, in the order a walk of that tree
// meets it. Kept while nothing in the tree changes within the box and the character stays inside
// it: the city does not move, so most Moves and pair searches walk only the tree of moving objects.
struct RestingNeighbourhood {
  // Room for what a busy street holds round one character, made once: the neighbourhood is read
  // again every second or so, and one growing step by step would allocate now and then all game.
  static constexpr size_t kLeavesMade = 32;
  void Clear() {
    if (leaves.capacity() < kLeavesMade) leaves.reserve(kLeavesMade);
    leaves.clear();
  }
  std::vector<NearLeaf> leaves;
  btDbvtVolume box = btDbvtVolume::FromMM(btVector3(0, 0, 0), btVector3(0, 0, 0));
  uint64_t epoch = 0;  // Backend::restingNow() it was read at; 0: never read
  int layer = -1;      // the character's layer it was read for: what passes depends on it
};

struct ShapeProxy {
  CollisionShape* shape = nullptr;
  std::unique_ptr<btCollisionShape> bullet;  // user pointer: this proxy
  ShapeGeometry built;                       // scaled geometry `bullet` was made from
  BodyProxy* body = nullptr;                 // the body that moves it (solid child or riding trigger)
  std::unique_ptr<btCollisionObject> object;  // own object; null for solid children of a body
  ObjectTag tag;
  btTransform local = btTransform::getIdentity();  // solid children: pose in the body's frame
  uint64_t seenPose = ~uint64_t(0);
  // The last scaled geometry worked out at each step, for the unscaled one at a pose version: the
  // world scale changes only with the pose version, so most steps need not work it out again.
  ShapeGeometry scaledFor;
  ShapeGeometry scaled;
  uint64_t scaledAtPose = ~uint64_t(0);
  size_t slot = 0;  // place in Backend::shapes_
  RestingNeighbourhood resting;  // characters only
  bool inBulletWorld = false;
  bool controller = false;
  bool trigger = false;  // as placed; a change of isTrigger re-places the shape
};

struct BodyProxy {
  PhysicsBody* body = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;  // stands in while the body has no solid shape
  std::unique_ptr<btRigidBody> rigid;
  ObjectTag tag;
  std::vector<ShapeProxy*> children;  // compound order
  // One shape centred on the body is used as the body's shape itself, no compound: Bullet clamps
  // the motion of fast bodies only when their shape is convex.
  bool direct = false;
  std::vector<ShapeProxy*> riders;    // triggers moved along with the body
  uint64_t seenPose = ~uint64_t(0);
  size_t slot = 0;
  RestingNeighbourhood resting;  // round where it drives, for its pair search
  float smallestExtent = 0;  // metres, over the solid children, for the fast-body sweep
  // Field values the Bullet body was last set up with.
  float mass = 0;
  bool kinematic = false;
  bool useGravity = true;
  float drag = -1;
  float angularDrag = -1;
  bool freezeRotation = false;
  bool dirty = true;  // membership or kind changed: rebuild before the next step
};

class LayerMatrix {
 public:
  LayerMatrix() { rows_.fill(kAllLayers); }
  bool Collides(int a, int b) const { return (rows_[a] >> b) & 1u; }
  void Set(int a, int b, bool on) {
    Bit(a, b, on);
    Bit(b, a, on);
  }

 private:
  void Bit(int a, int b, bool on) { rows_[a] = on ? rows_[a] | LayerBit(b) : rows_[a] & ~LayerBit(b); }
  std::array<uint32_t, kLayerCount> rows_{};
};

// A shape the capsule mover touched during one Move, reported once the move is done.
struct TouchRecord {
  Ref<CollisionShape> shape;
  Vec3 point{0};
  Vec3 normal{0, 1, 0};
  float moveLength = 0;
};

// What a Move last read of the moving objects' tree, passable leaves included, and the box it read
// them for. Until the Move ends, that tree changes in nothing but the mover's own leaf, and taking a
// leaf out of a tree or putting one in leaves the others in their order.
struct MovingLeaves {
  const NearLeaf* leaves = nullptr;
  size_t count = 0;
  btDbvtVolume box = btDbvtVolume::FromMM(btVector3(0, 0, 0), btVector3(0, 0, 0));
};

// What one Move works with, kept between Moves so that a Move allocates nothing.
struct MoveScratch {
  std::vector<TouchRecord> touches;
  std::vector<NearLeaf> near;
  std::vector<const btDbvtNode*> walk;
};

// The leaves of `tree` whose ancestors all meet `box`, in the order Bullet's own walks of the tree
// (queries and pair searches alike) reach them; `classify` works out each one's form, and a
// leaf it finds passable is dropped when `dropPassable`.
template <class Classify>
void WalkTree(const btDbvt& tree, const btDbvtVolume& box, std::vector<NearLeaf>& out,
              std::vector<const btDbvtNode*>& stack, bool dropPassable, Classify&& classify) {
  if (!tree.m_root) return;
  stack.assign(1, tree.m_root);
  while (!stack.empty()) {
    const btDbvtNode* node = stack.back();
    stack.pop_back();
    if (!Intersect(node->volume, box)) continue;
    if (node->isinternal()) {
      stack.push_back(node->childs[0]);
      stack.push_back(node->childs[1]);
      continue;
    }
    NearLeaf& leaf = out.emplace_back();
    leaf.object = static_cast<const btCollisionObject*>(static_cast<const btBroadphaseProxy*>(node->data)->m_clientObject);
    leaf.node = node;
    leaf.bounds = node->volume;
    leaf.form = classify(leaf);
    if (dropPassable && leaf.form == NearLeaf::Form::Passable) out.pop_back();
  }
}

inline ObjectTag* TagOf(const btCollisionObject* o) { return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr; }

// The shape behind a Bullet object, `child` picking a compound's child.
ShapeProxy* ShapeOf(const btCollisionObject* object, int child);
// The shape a result wrapper stands for: compound children come as their own shape.
inline ShapeProxy* ShapeOfWrapper(const btCollisionObjectWrapper* w) {
  return static_cast<ShapeProxy*>(w->getCollisionShape()->getUserPointer());
}

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 ToVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat ToQuat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Largest absolute component: the one scale round shapes and the mover's distances take.
float UniformScale(const Vec3& s);
// Boxes scale per axis; spheres by the largest axis; capsules by y along and the larger of x, z across.
ShapeGeometry Scaled(const ShapeGeometry& g, const Vec3& scale);
std::unique_ptr<btCollisionShape> MakeBulletShape(const ShapeGeometry& g);
// Smallest full extent of the shape, metres.
float SmallestExtent(const ShapeGeometry& g);

// A shape's pose in the world: its node's pose with `center` applied (controllers stay upright).
btTransform WorldPoseOf(const CollisionShape& shape, bool upright);

class Backend {
 public:
  explicit Backend(Engine& engine);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // --- membership ---
  void AddShape(CollisionShape& shape);
  void RemoveShape(CollisionShape& shape);
  void AddBody(PhysicsBody& body);
  void RemoveBody(PhysicsBody& body);
  void SetControllerCollision(CapsuleController& c, bool enabled);

  // --- bodies ---
  Vec3 Velocity(const PhysicsBody& b) const;
  void SetVelocity(PhysicsBody& b, const Vec3& v);
  Vec3 AngularVelocity(const PhysicsBody& b) const;
  void SetAngularVelocity(PhysicsBody& b, const Vec3& w);
  void AddForce(PhysicsBody& b, const Vec3& f, ForceMode mode);
  bool IsSleeping(const PhysicsBody& b) const;
  void WakeUp(PhysicsBody& b);

  // --- the step and the queries ---
  void Step(float dt);
  void SetLayerCollision(int a, int b, bool on) {
    layers_.Set(a, b, on);
    restingChanges_.MarkAll();  // what a kept neighbourhood let pass may not pass now
  }
  bool LayersCollide(int a, int b) const { return layers_.Collides(a, b); }
  void SetGravity(const Vec3& g);
  Vec3 gravity() const { return gravity_; }
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit* nearest,
               std::vector<RaycastHit>* all, uint32_t mask, bool triggers) const;
  int OverlapSphere(const Vec3& centre, float radius, std::vector<CollisionShape*>& out, uint32_t mask,
                    bool triggers) const;
  bool AnyBodyNear(const Vec3& centre, float radius) const;
  int shapeCount() const;
  int bodyCount() const { return int(bodies_.size()); }
  uint64_t changeCount() const { return changes_; }
  // The stamp a neighbourhood read of the resting tree now carries, and whether one read at stamp
  // `since` for `box` still holds: no leaf meeting the box joined, left or changed place in the
  // tree since, and the layer matrix stayed as it was.
  uint64_t restingNow() {
    CatchUpResting();
    return restingChanges_.now();
  }
  bool RestingHolds(const btDbvtVolume& box, uint64_t since) {
    CatchUpResting();
    return !restingChanges_.ChangedSince(box, since);
  }
  void NoteChange() { ++changes_; }

  // --- the mover (capsule_mover.cpp) ---
  void Move(CapsuleController& c, const Vec3& displacement);

  // Bullet's updateSingleAabb of a moving object, its pair search reading the resting tree from
  // `kept` where that holds the object's new bounds: the same pairs, met in the same order, as
  // Bullet's own search of the whole tree. With `room`, a stale `kept` is read again with that much
  // room round the bounds; without, the mover keeps it and a stale one leaves the search to Bullet.
  // `moving`, where given and holding the new bounds, stands for the moving objects' tree likewise.
  void UpdateBounds(btCollisionObject& o, RestingNeighbourhood& kept, const btVector3* room,
                    const MovingLeaves* moving = nullptr);

  // Whether Bullet should look at this pair at all: the layer matrix and the kinds of the two.
  bool PairWanted(const ObjectTag& a, const ObjectTag& b) const;
  btCollisionWorld& collisionWorld() const { return *world_; }
  const btDbvtBroadphase& broadphase() const { return *broadphase_; }
  Engine& engine() const { return engine_; }

 private:
  struct Filter final : btOverlapFilterCallback {
    explicit Filter(const Backend& b) : backend(b) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    const Backend& backend;
  };
  struct PairKey {
    uint64_t a = 0, b = 0;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
  };
  struct BeginEvent {
    PairKey key;
    Ref<CollisionShape> a, b;
    Vec3 point{0};
    Vec3 normalOnB{0, 1, 0};  // from b towards a
    uint32_t order = 0;       // place in the list before sorting
  };
  struct TriggerEvent {
    PairKey key;
    Ref<CollisionShape> trigger, other;
    uint32_t order = 0;
  };

  // Membership helpers.
  BodyProxy* NearestBody(const CollisionShape& shape) const;
  void AttachShape(ShapeProxy& p);
  void DetachShape(ShapeProxy& p);
  void AddObject(ShapeProxy& p);
  void RemoveObject(ShapeProxy& p);
  void RebuildBody(BodyProxy& b);
  void ApplyBodySettings(BodyProxy& b);
  void RemoveRigid(BodyProxy& b);
  std::unique_ptr<ShapeProxy> NewShapeProxy();
  std::unique_ptr<BodyProxy> NewBodyProxy();
  void KeepSpare(std::unique_ptr<ShapeProxy> p);
  void KeepSpare(std::unique_ptr<BodyProxy> b);

  // Step phases.
  void SyncFromNodes();
  void SyncShape(ShapeProxy& p);
  void SyncBody(BodyProxy& b);
  void SweepFastBodies(float dt);
  void WriteBack();
  void CollectEvents();
  void DeliverEvents();

  Engine& engine_;
  uint64_t changes_ = 0;  // see PhysicsWorld::changeCount
  // Compares the resting tree with its last comparison when it may have changed since.
  void CatchUpResting();
  void CompareResting();
  // The resting tree as last compared. Outside a step it changes only by leaves leaving it (its
  // leaf count); in a step also by leaves joining it and by rebalancing (its optimisation path).
  struct RestingMark {
    const btDbvtNode* root = nullptr;
    int leaves = 0;
    unsigned path = 0;
    friend bool operator==(const RestingMark&, const RestingMark&) = default;
  };
  RestingMark restingSeen_;
  RestingChanges restingChanges_;
  LayerMatrix layers_;
  Filter filter_{*this};
  Vec3 gravity_ = kDefaultGravity;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<ShapeProxy>> shapes_;
  std::vector<std::unique_ptr<BodyProxy>> bodies_;
  // Kept between removals so that destroying a body allocates nothing; a removal inside another's
  // finds it taken and makes its own.
  std::vector<ShapeProxy*> orphansKept_;
  std::vector<BodyProxy*> rebuilds_;
  // Proxies of shapes and bodies that left the world, kept for the next to join, so that a pooled
  // object coming back into the world allocates nothing; their lists keep what they had grown to.
  std::vector<std::unique_ptr<ShapeProxy>> spareShapes_;
  std::vector<std::unique_ptr<BodyProxy>> spareBodies_;
  std::vector<CollisionShape*> shapesBelowKept_;  // AddBody's look below the new body

  // Contact state and the buffers events go through, reused from step to step.
  std::vector<PairKey> touching_;      // pairs touching after the last step, sorted
  std::vector<PairKey> nextTouching_;
  std::vector<PairKey> near_;          // pairs with points within Bullet's breaking distance only
  std::vector<BeginEvent> begins_;
  std::vector<BeginEvent> swept_;
  std::vector<TriggerEvent> triggers_;

  // The mover's scratch, one per nested Move (a touch handler may move another capsule).
  // A deque: a nested Move may add one while an outer one still reads its own.
  std::deque<MoveScratch> moveScratch_;
  size_t moveDepth_ = 0;
  std::vector<const btDbvtNode*> walkStack_;  // UpdateBounds' walk of the resting tree
  // Query scratch: a sphere object for overlaps.
  std::unique_ptr<btSphereShape> querySphere_;
  std::unique_ptr<btCollisionObject> queryObject_;
};

// Calls `hook` on every live component of `object`, each inside the engine's net. Components added
// by a handler are called too; the object's components are walked by index, so nothing is missed.
template <class F>
void DeliverToObject(Engine& engine, SceneObject& object, const char* what, F&& hook);

}  // namespace pq::physics_detail

#include "platform/engine.h"
#include "platform/scene/scene_object.h"

namespace pq::physics_detail {

template <class F>
void DeliverToObject(Engine& engine, SceneObject& object, const char* what, F&& hook) {
  const Ref<SceneObject> keep(&object);
  for (size_t i = 0; keep && i < object.components().size(); ++i) {
    Component& c = *object.components()[i];
    if (c.IsLive()) engine.Guarded(c, what, [&] { hook(c); });
  }
}

}  // namespace pq::physics_detail
