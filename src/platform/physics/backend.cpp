// Membership, the fixed step and event delivery of the Bullet-backed physics world.

#include "platform/physics/backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/services/block_pool.h"

namespace pq::physics_detail {

namespace {
// Bullet makes a collision algorithm, with pair tables of its own, each time the bounds of two
// compound bodies (a car and a building) start to overlap, and ends it when they part: traffic does
// that every few frames. Its memory comes from kept blocks instead of the heap. Bullet frees without
// a size, so each block starts with its own. Installed before main, ahead of any Bullet object.
constexpr size_t kBulletHeader = 16;  // keeps what follows aligned as malloc aligns

void* BulletAlloc(size_t size) {
  char* block = static_cast<char*>(BlockPool::Take(size + kBulletHeader));
  *reinterpret_cast<size_t*>(block) = size + kBulletHeader;
  return block + kBulletHeader;
}

void BulletFree(void* memory) {
  if (!memory) return;
  char* block = static_cast<char*>(memory) - kBulletHeader;
  BlockPool::Give(block, *reinterpret_cast<size_t*>(block));
}

[[maybe_unused]] const bool kBulletMemoryKept = (btAlignedAllocSetCustom(BulletAlloc, BulletFree), true);
}  // namespace

namespace {
// Sorted by key, equal keys in the order they were found, like std::stable_sort but without its
// temporary buffer (a heap allocation every physics step): each entry carries its place in the list
// as the tie-break of an in-place sort. A crowd's step finds thousands of new contacts at once, so
// the sort must not be quadratic either.
template <class T>
void SortByKeyKeepingOrder(std::vector<T>& items) {
  for (size_t i = 0; i < items.size(); ++i) items[i].order = uint32_t(i);
  std::sort(items.begin(), items.end(),
            [](const T& a, const T& b) { return a.key != b.key ? a.key < b.key : a.order < b.order; });
}
}  // namespace

namespace {

// Contact points no further apart than this (metres) count as touching: Bullet also keeps points
// a little apart (its breaking distance), which must not start contacts or trigger stays.
constexpr float kTouchSlop = 1e-3f;
constexpr float kMinMass = 1e-3f;  // kg
constexpr int kAllGroups = -1;     // the pair filter decides; Bullet's group bits stay all-on
// Room round a moving body (or a trigger carried along) that it keeps of the resting city for its
// pair search: a car at town speed drives a quarter of a second or more before reading it again.
const btVector3 kDrivingRoom(3, 1, 3);

uint64_t KeyOf(const CollisionShape& s) {
  const Handle& h = s.handle();
  return (uint64_t(h.index) << 32) | h.generation;
}

btTransform NodePose(const Node& n) { return btTransform(ToBt(n.rotation()), ToBt(n.position())); }

bool NearlyEqual(const btTransform& a, const btTransform& b) {
  return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
         std::abs(std::abs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

// Bullet's damping is the fraction of velocity lost per second.
float DampingOf(float drag) { return std::clamp(1 - Exp(-std::max(drag, 0.0f)), 0.0f, 1.0f); }

}  // namespace

// --- helpers -------------------------------------------------------------------------------------

ShapeProxy* ShapeOf(const btCollisionObject* object, int child) {
  ObjectTag* tag = TagOf(object);
  if (!tag) return nullptr;
  if (tag->kind != ObjectKind::Body) return tag->shape;
  const auto& children = tag->body->children;
  if (tag->body->direct) return children.front();
  return child >= 0 && child < int(children.size()) ? children[child] : nullptr;
}

float UniformScale(const Vec3& s) { return std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)}); }

ShapeGeometry Scaled(const ShapeGeometry& g, const Vec3& scale) {
  const Vec3 s = glm::abs(scale);
  ShapeGeometry out = g;
  out.halfExtents = g.halfExtents * s;
  out.radius = g.radius * (g.kind == ShapeKind::Capsule ? std::max(s.x, s.z) : UniformScale(s));
  out.height = std::max(g.height * s.y, 2 * out.radius);
  return out;
}

std::unique_ptr<btCollisionShape> MakeBulletShape(const ShapeGeometry& g) {
  constexpr float kTiny = 1e-4f;  // Bullet misbehaves on zero sizes
  switch (g.kind) {
    case ShapeKind::Box: {
      const Vec3 half = glm::max(g.halfExtents, Vec3(kTiny));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin is inside the box; thin panes need a thinner one than Bullet's 4 cm default.
      box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(std::max(g.radius, kTiny));
    case ShapeKind::Capsule: {
      const float r = std::max(g.radius, kTiny);
      return std::make_unique<btCapsuleShape>(r, std::max(g.height - 2 * r, 0.0f));  // Bullet's height: the middle part
    }
  }
  return nullptr;
}

float SmallestExtent(const ShapeGeometry& g) {
  if (g.kind == ShapeKind::Box) return 2 * std::min({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z});
  return 2 * g.radius;
}

btTransform WorldPoseOf(const CollisionShape& shape, bool upright) {
  const Node& n = shape.node();
  if (upright) return btTransform(btQuaternion::getIdentity(), ToBt(n.position() + shape.center * n.lossyScale()));
  return btTransform(ToBt(n.rotation()), ToBt(n.TransformPoint(shape.center)));
}

// --- the world -----------------------------------------------------------------------------------

Backend::Backend(Engine& engine) : engine_(engine) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(ToBt(gravity_));
  // Static shapes sleep; the ones the game moves get their bounds refreshed one by one.
  world_->setForceUpdateAllAabbs(false);
  world_->getPairCache()->setOverlapFilterCallback(&filter_);
  // Pairs are handed to the narrow phase in the order of their objects' ids, not in the order the
  // pair table happened to grow and shrink in: which pairs are left out must not reorder the rest.
  world_->getDispatchInfo().m_deterministicOverlappingPairs = true;
  querySphere_ = std::make_unique<btSphereShape>(1.0f);
  queryObject_ = std::make_unique<btCollisionObject>();
  queryObject_->setCollisionShape(querySphere_.get());
}

Backend::~Backend() {
  // Normally empty by now (the scene clears first); Bullet must not keep pointers to freed objects.
  for (auto& b : bodies_) RemoveRigid(*b);
  for (auto& s : shapes_) RemoveObject(*s);
}

void Backend::CatchUpResting() {
  const btDbvt& tree = broadphase_->m_sets[1];
  if (RestingMark{tree.m_root, tree.m_leaves, tree.m_opath} != restingSeen_) CompareResting();
}

void Backend::CompareResting() {
  const btDbvt& tree = broadphase_->m_sets[1];
  restingSeen_ = {tree.m_root, tree.m_leaves, tree.m_opath};
  restingChanges_.Compare(tree, [](const btDbvtNode* leaf) -> RestingPlace* {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    ObjectTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return tag ? &tag->restingPlace : nullptr;
  });
}

namespace {
// What Bullet's broadphase does with each two leaves its pair search finds overlapping.
struct PairFinder final : btDbvt::ICollide {
  explicit PairFinder(btDbvtBroadphase& b) : broadphase(b) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    if (a == b) return;
    broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data), static_cast<btDbvtProxy*>(b->data));
    ++broadphase.m_newpairs;  // every overlap counts, wanted or not: it paces Bullet's clean-up
  }
  btDbvtBroadphase& broadphase;
};

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b) { return a.Mins() == b.Mins() && a.Maxs() == b.Maxs(); }
}  // namespace

void Backend::UpdateBounds(btCollisionObject& o, RestingNeighbourhood& kept, const btVector3* room,
                           const MovingLeaves* moving) {
  auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
  // A resting leaf leaves the resting tree, which any kept neighbourhood then no longer matches.
  if (!proxy || proxy->stage == btDbvtBroadphase::STAGECOUNT) {
    world_->updateSingleAabb(&o);
    return;
  }
  const btDbvtVolume before = proxy->leaf->volume;
  broadphase_->m_deferedcollide = true;  // Bullet's own search is left out; the one below stands for it
  world_->updateSingleAabb(&o);
  broadphase_->m_deferedcollide = false;
  // Bullet searches only when the bounds left the padded volume it keeps, and then pads them anew.
  const btDbvtVolume& bounds = proxy->leaf->volume;
  if (SameVolume(bounds, before)) return;
  PairFinder finder(*broadphase_);
  bool keptHolds = kept.box.Contain(bounds) && RestingHolds(kept.box, kept.epoch);
  if (!keptHolds && room) {
    kept.box = btDbvtVolume::FromMM(bounds.Mins() - *room, bounds.Maxs() + *room);
    kept.epoch = restingNow();
    kept.layer = -1;  // read for no character's layer
    kept.Clear();
    WalkTree(broadphase_->m_sets[1], kept.box, kept.leaves, walkStack_, false,
             [](const NearLeaf&) { return NearLeaf::Form::General; });
    keptHolds = true;
  }
  if (keptHolds) {
    for (const NearLeaf& leaf : kept.leaves) {
      if (!Intersect(leaf.bounds, bounds)) continue;
      finder.Process(leaf.node, proxy->leaf);
    }
  } else {
    broadphase_->m_sets[1].collideTTpersistentStack(broadphase_->m_sets[1].m_root, proxy->leaf, finder);
  }
  if (moving && moving->box.Contain(bounds)) {
    for (size_t i = 0; i < moving->count; ++i) {
      const NearLeaf& leaf = moving->leaves[i];
      if (leaf.object != &o && Intersect(leaf.bounds, bounds)) finder.Process(leaf.node, proxy->leaf);
    }
  } else {
    broadphase_->m_sets[0].collideTTpersistentStack(broadphase_->m_sets[0].m_root, proxy->leaf, finder);
  }
}

bool Backend::PairWanted(const ObjectTag& a, const ObjectTag& b) const {
  if (!layers_.Collides(a.layer, b.layer)) return false;
  if (a.kind == ObjectKind::Trigger && b.kind == ObjectKind::Trigger) return false;
  // Two plain static shapes never move against each other and report nothing.
  return !(a.kind == ObjectKind::Static && b.kind == ObjectKind::Static);
}

bool Backend::Filter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  const ObjectTag* ta = TagOf(static_cast<btCollisionObject*>(a->m_clientObject));
  const ObjectTag* tb = TagOf(static_cast<btCollisionObject*>(b->m_clientObject));
  if (!ta || !tb) return true;
  if (ta->body && ta->body == tb->body) return false;  // a trigger riding its own body
  // Two characters: the mover keeps them apart with its own queries and reports their touching
  // through OnControllerTouch; Bullet can push neither. A crowd standing close would otherwise make
  // a pair, a narrow-phase test and a contact entry for every two neighbours.
  if (ta->kind == ObjectKind::Controller && tb->kind == ObjectKind::Controller) return false;
  // A kinematic body and a static shape, or two kinematic bodies, push nothing and nobody listens
  // to them meeting (the world's own ground under every car, cars queueing nose to tail): the pair
  // is left out of each step.
  const auto kinematic = [](const ObjectTag& t) { return t.kind == ObjectKind::Body && t.body && t.body->kinematic; };
  const auto immovable = [&](const ObjectTag& t) { return t.kind == ObjectKind::Static || kinematic(t); };
  if ((kinematic(*ta) && immovable(*tb)) || (kinematic(*tb) && immovable(*ta))) return false;
  return backend.PairWanted(*ta, *tb);
}

void Backend::SetGravity(const Vec3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  for (auto& b : bodies_)
    if (!b->useGravity) b->rigid->setGravity(btVector3(0, 0, 0));
}

int Backend::shapeCount() const {
  return int(std::count_if(shapes_.begin(), shapes_.end(),
                           [](const auto& p) { return p->inBulletWorld || (p->body && !p->object); }));
}

// --- membership ----------------------------------------------------------------------------------

BodyProxy* Backend::NearestBody(const CollisionShape& shape) const {
  for (const Node* n = &shape.node(); n; n = n->parent())
    if (const PhysicsBody* b = n->object().GetComponent<PhysicsBody>(); b && b->proxy_) return b->proxy_;
  return nullptr;
}

namespace {
// Enough for every bullet of a fight and a wave of recycled people; beyond it proxies are freed.
constexpr size_t kSparesKept = 256;
}  // namespace

std::unique_ptr<ShapeProxy> Backend::NewShapeProxy() {
  if (spareShapes_.empty()) return std::make_unique<ShapeProxy>();
  std::unique_ptr<ShapeProxy> p = std::move(spareShapes_.back());
  spareShapes_.pop_back();
  return p;
}

std::unique_ptr<BodyProxy> Backend::NewBodyProxy() {
  if (spareBodies_.empty()) return std::make_unique<BodyProxy>();
  std::unique_ptr<BodyProxy> b = std::move(spareBodies_.back());
  spareBodies_.pop_back();
  return b;
}

void Backend::KeepSpare(std::unique_ptr<ShapeProxy> p) {
  if (spareShapes_.size() >= kSparesKept) return;
  p->object.reset();  // before the shape it refers to
  std::vector<NearLeaf> resting = std::move(p->resting.leaves);
  resting.clear();
  *p = ShapeProxy{};  // its Bullet shape and object go back to Bullet's kept blocks
  p->resting.leaves = std::move(resting);
  spareShapes_.push_back(std::move(p));
}

void Backend::KeepSpare(std::unique_ptr<BodyProxy> b) {
  if (spareBodies_.size() >= kSparesKept) return;
  b->rigid.reset();  // before the shapes it refers to
  std::vector<ShapeProxy*> children = std::move(b->children);
  std::vector<ShapeProxy*> riders = std::move(b->riders);
  std::vector<NearLeaf> resting = std::move(b->resting.leaves);
  children.clear();
  riders.clear();
  resting.clear();
  *b = BodyProxy{};
  b->children = std::move(children);
  b->riders = std::move(riders);
  b->resting.leaves = std::move(resting);
  spareBodies_.push_back(std::move(b));
}

void Backend::AddShape(CollisionShape& shape) {
  if (shape.proxy_) return;
  std::unique_ptr<ShapeProxy> owned = NewShapeProxy();
  ShapeProxy& p = *owned;
  p.shape = &shape;
  p.controller = shape.type().IsA(TypeOf<CapsuleController>());
  p.slot = shapes_.size();
  shapes_.push_back(std::move(owned));
  shape.proxy_ = &p;
  p.built = Scaled(shape.geometry(), shape.node().lossyScale());
  p.bullet = MakeBulletShape(p.built);
  p.bullet->setUserPointer(&p);
  AttachShape(p);
}

void Backend::RemoveShape(CollisionShape& shape) {
  ShapeProxy* p = shape.proxy_;
  if (!p) return;
  DetachShape(*p);
  shape.proxy_ = nullptr;
  const size_t slot = p->slot;
  if (slot + 1 != shapes_.size()) {
    std::swap(shapes_[slot], shapes_.back());
    shapes_[slot]->slot = slot;
  }
  KeepSpare(std::move(shapes_.back()));
  shapes_.pop_back();
}

void Backend::AttachShape(ShapeProxy& p) {
  CollisionShape& s = *p.shape;
  p.trigger = s.isTrigger && !p.controller;
  BodyProxy* body = p.controller ? nullptr : NearestBody(s);
  p.body = body;
  p.seenPose = s.node().poseVersion();
  if (body && !p.trigger) {
    body->children.push_back(&p);
    RebuildBody(*body);
    return;
  }
  p.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *p.object;
  o.setCollisionShape(p.bullet.get());
  p.tag = {};
  p.tag.kind = p.controller ? ObjectKind::Controller : (p.trigger ? ObjectKind::Trigger : ObjectKind::Static);
  p.tag.layer = s.object().layer();
  p.tag.shape = &p;
  p.tag.body = body;
  o.setUserPointer(&p.tag);
  if (p.tag.kind == ObjectKind::Static) {
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    o.setActivationState(ISLAND_SLEEPING);
  } else {
    // Triggers and characters must be looked at every step, whatever sleeps around them.
    int flags = p.tag.kind == ObjectKind::Trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    flags |= (p.controller || body) ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o.setCollisionFlags(flags);
    o.forceActivationState(DISABLE_DEACTIVATION);
  }
  o.setWorldTransform(WorldPoseOf(s, p.controller));
  if (body) body->riders.push_back(&p);
  const bool solid = !p.controller || static_cast<CapsuleController&>(s).collisionEnabled();
  if (solid) AddObject(p);
}

void Backend::DetachShape(ShapeProxy& p) {
  RemoveObject(p);
  const bool wasChild = p.body && !p.object;
  p.object.reset();
  if (BodyProxy* b = p.body) {
    std::erase(b->children, &p);
    std::erase(b->riders, &p);
    p.body = nullptr;
    if (wasChild) RebuildBody(*b);
  }
}

void Backend::AddObject(ShapeProxy& p) {
  NoteChange();
  if (p.inBulletWorld || !p.object) return;
  world_->addCollisionObject(p.object.get(), kAllGroups, kAllGroups);
  p.inBulletWorld = true;
}

void Backend::RemoveObject(ShapeProxy& p) {
  NoteChange();
  if (!p.inBulletWorld) return;
  world_->removeCollisionObject(p.object.get());
  p.inBulletWorld = false;
}

void Backend::SetControllerCollision(CapsuleController& c, bool enabled) {
  NoteChange();
  ShapeProxy* p = c.proxy_;
  if (!p || !p->object) return;
  if (!enabled) {
    RemoveObject(*p);
    return;
  }
  p->object->setWorldTransform(WorldPoseOf(c, true));
  p->seenPose = c.node().poseVersion();
  AddObject(*p);
}

void Backend::AddBody(PhysicsBody& body) {
  NoteChange();
  if (body.proxy_) return;
  std::unique_ptr<BodyProxy> owned = NewBodyProxy();
  BodyProxy& b = *owned;
  b.body = &body;
  b.slot = bodies_.size();
  bodies_.push_back(std::move(owned));
  body.proxy_ = &b;
  b.empty = std::make_unique<btEmptyShape>();
  b.rigid = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, b.empty.get()));
  b.tag.kind = ObjectKind::Body;
  b.tag.body = &b;
  b.rigid->setUserPointer(&b.tag);
  b.rigid->setLinearVelocity(ToBt(body.velocity_));
  b.rigid->setAngularVelocity(ToBt(body.angularVelocity_));
  // Shapes already in the world below this body that have no nearer body now belong to it.
  std::vector<CollisionShape*> below = std::move(shapesBelowKept_);
  below.clear();
  body.object().GetComponentsInChildren(below);
  for (CollisionShape* s : below) {
    ShapeProxy* p = s->proxy_;
    if (!p || p->controller || NearestBody(*s) != &b) continue;
    DetachShape(*p);
    AttachShape(*p);
  }
  shapesBelowKept_ = std::move(below);
  RebuildBody(b);
}

void Backend::RemoveBody(PhysicsBody& body) {
  NoteChange();
  BodyProxy* b = body.proxy_;
  if (!b) return;
  body.velocity_ = ToVec(b->rigid->getLinearVelocity());
  body.angularVelocity_ = ToVec(b->rigid->getAngularVelocity());
  RemoveRigid(*b);
  body.proxy_ = nullptr;
  std::vector<ShapeProxy*> orphans = std::move(orphansKept_);
  orphans.assign(b->children.begin(), b->children.end());
  orphans.insert(orphans.end(), b->riders.begin(), b->riders.end());
  b->children.clear();
  b->riders.clear();
  // Keep the proxy alive until its shapes have found their new place.
  std::unique_ptr<BodyProxy> owned = std::move(bodies_[b->slot]);
  if (b->slot + 1 != bodies_.size()) {
    bodies_[b->slot] = std::move(bodies_.back());
    bodies_[b->slot]->slot = b->slot;
  }
  bodies_.pop_back();
  for (ShapeProxy* p : orphans) {
    RemoveObject(*p);
    p->object.reset();
    p->body = nullptr;
    AttachShape(*p);
  }
  orphansKept_ = std::move(orphans);
  KeepSpare(std::move(owned));
}

void Backend::RemoveRigid(BodyProxy& b) {
  if (b.rigid->isInWorld()) world_->removeRigidBody(b.rigid.get());
}

void Backend::RebuildBody(BodyProxy& b) {
  RemoveRigid(b);
  const Node& n = b.body->node();
  const btTransform pose = NodePose(n);
  const btTransform toBody = pose.inverse();
  auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
  float smallest = std::numeric_limits<float>::max();
  for (ShapeProxy* p : b.children) {
    p->local = toBody * WorldPoseOf(*p->shape, false);
    compound->addChildShape(p->local, p->bullet.get());
    p->seenPose = p->shape->node().poseVersion();
    smallest = std::min(smallest, SmallestExtent(p->built));
  }
  b.smallestExtent = b.children.empty() ? 0 : smallest;
  b.direct = b.children.size() == 1 && NearlyEqual(b.children.front()->local, btTransform::getIdentity()) &&
             b.children.front()->bullet->isConvex();
  btCollisionShape* shape = compound.get();
  if (b.children.empty()) shape = b.empty.get();
  if (b.direct) shape = b.children.front()->bullet.get();
  b.rigid->setCollisionShape(shape);
  b.compound = std::move(compound);
  b.rigid->setWorldTransform(pose);
  b.rigid->setInterpolationWorldTransform(pose);
  b.seenPose = n.poseVersion();
  b.tag.layer = b.body->object().layer();
  ApplyBodySettings(b);
  for (ShapeProxy* p : b.riders) {
    p->object->setWorldTransform(WorldPoseOf(*p->shape, false));
    if (p->inBulletWorld) world_->updateSingleAabb(p->object.get());
  }
}

void Backend::ApplyBodySettings(BodyProxy& b) {
  NoteChange();
  const PhysicsBody& c = *b.body;
  btRigidBody& r = *b.rigid;
  b.mass = std::max(c.mass, kMinMass);
  b.kinematic = c.isKinematic;
  b.useGravity = c.useGravity;
  b.drag = c.drag;
  b.angularDrag = c.angularDrag;
  b.freezeRotation = c.freezeRotation;
  int flags = r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    r.setMassProps(0, btVector3(0, 0, 0));
    r.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    r.setLinearVelocity(btVector3(0, 0, 0));
    r.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    btVector3 inertia(0.1f * b.mass, 0.1f * b.mass, 0.1f * b.mass);  // stand-in while there is no shape
    if (!b.children.empty()) r.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
    r.setCollisionFlags(flags);
    r.setMassProps(b.mass, inertia);
  }
  r.updateInertiaTensor();
  r.setDamping(DampingOf(b.drag), DampingOf(b.angularDrag));
  r.setAngularFactor(b.freezeRotation ? 0.0f : 1.0f);
  // Bullet's own sweep stops fast small bodies at what they would pass through; ours reports it.
  if (b.smallestExtent > 0) {
    r.setCcdMotionThreshold(0.5f * b.smallestExtent);
    r.setCcdSweptSphereRadius(0.45f * b.smallestExtent);
  }
  world_->addRigidBody(&r, kAllGroups, kAllGroups);
  r.setFlags(b.useGravity ? r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY : r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  r.setGravity(b.useGravity && !b.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0));
  r.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  r.activate(true);
}

// --- bodies --------------------------------------------------------------------------------------

Vec3 Backend::Velocity(const PhysicsBody& b) const { return ToVec(b.proxy_->rigid->getLinearVelocity()); }

void Backend::SetVelocity(PhysicsBody& b, const Vec3& v) {
  if (b.proxy_->kinematic) return;
  b.proxy_->rigid->setLinearVelocity(ToBt(v));
  b.proxy_->rigid->activate(true);
}

Vec3 Backend::AngularVelocity(const PhysicsBody& b) const { return ToVec(b.proxy_->rigid->getAngularVelocity()); }

void Backend::SetAngularVelocity(PhysicsBody& b, const Vec3& w) {
  if (b.proxy_->kinematic) return;
  b.proxy_->rigid->setAngularVelocity(ToBt(w));
  b.proxy_->rigid->activate(true);
}

void Backend::AddForce(PhysicsBody& b, const Vec3& f, ForceMode mode) {
  BodyProxy& p = *b.proxy_;
  if (p.kinematic) return;
  btRigidBody& r = *p.rigid;
  // The field, not what Bullet was last told: a new mass reaches Bullet before the step does.
  const float mass = std::max(b.mass, kMinMass);
  switch (mode) {
    case ForceMode::Force:
      r.applyCentralForce(ToBt(f));  // Bullet clears it after the next step
      break;
    case ForceMode::Acceleration:
      r.applyCentralForce(ToBt(f * mass));
      break;
    case ForceMode::Impulse:
      r.setLinearVelocity(r.getLinearVelocity() + ToBt(f / mass));
      break;
    case ForceMode::VelocityChange:
      r.setLinearVelocity(r.getLinearVelocity() + ToBt(f));
      break;
  }
  r.activate(true);
}

bool Backend::IsSleeping(const PhysicsBody& b) const {
  return b.proxy_->rigid->getActivationState() == ISLAND_SLEEPING && !b.proxy_->kinematic;
}

void Backend::WakeUp(PhysicsBody& b) { b.proxy_->rigid->activate(true); }

// --- the step ------------------------------------------------------------------------------------

void Backend::Step(float dt) {
  if (!(dt > 0)) return;
  NoteChange();
  SyncFromNodes();
  SweepFastBodies(dt);
  world_->stepSimulation(dt, 0, dt);
  // Leaves join the resting tree only inside the step, which then rebalances it for a while:
  // whatever the counts say, it may have changed.
  if (broadphase_->m_fixedleft > 0) CompareResting();
  else CatchUpResting();
  WriteBack();
  CollectEvents();
  NoteChange();  // what the handlers below do to the world counts on its own
  DeliverEvents();
}

void Backend::SyncFromNodes() {
  // Bodies first: their shapes' poses are kept relative to them.
  for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
  for (size_t i = 0; i < shapes_.size(); ++i) SyncShape(*shapes_[i]);
}

void Backend::SyncBody(BodyProxy& b) {
  const PhysicsBody& c = *b.body;
  const bool changed = std::max(c.mass, kMinMass) != b.mass || c.isKinematic != b.kinematic ||
                       c.useGravity != b.useGravity || c.drag != b.drag || c.angularDrag != b.angularDrag ||
                       c.freezeRotation != b.freezeRotation || c.object().layer() != b.tag.layer;
  if (changed) {
    const btVector3 v = b.rigid->getLinearVelocity();
    const btVector3 w = b.rigid->getAngularVelocity();
    RebuildBody(b);
    if (!b.kinematic) {
      b.rigid->setLinearVelocity(v);
      b.rigid->setAngularVelocity(w);
    }
    return;
  }
  const Node& n = c.node();
  const uint64_t version = n.poseVersion();
  if (version == b.seenPose) return;
  b.seenPose = version;
  const btTransform pose = NodePose(n);
  b.rigid->setWorldTransform(pose);
  // A kinematic body keeps its last pose as the interpolation pose: Bullet takes its velocity
  // from the difference. A dynamic one is teleported.
  if (!b.kinematic) {
    b.rigid->setInterpolationWorldTransform(pose);
    b.rigid->activate(true);
  }
  UpdateBounds(*b.rigid, b.resting, &kDrivingRoom);
}

void Backend::SyncShape(ShapeProxy& p) {
  CollisionShape& s = *p.shape;
  const Node& n = s.node();
  const ShapeGeometry unscaled = s.geometry();
  const uint64_t pose = n.poseVersion();  // a walk up the ancestors: read once
  const bool trigger = s.isTrigger && !p.controller;
  // Not moved, resized, turned into a trigger or put on another layer since the last step: what
  // nearly all of the resting city is at every step. (Its Bullet shape was made from its scaled
  // geometry then, which is the same now.)
  if (pose == p.seenPose && pose == p.scaledAtPose && unscaled == p.scaledFor && trigger == p.trigger &&
      (!p.object || s.object().layer() == p.tag.layer))
    return;
  if (pose != p.scaledAtPose || unscaled != p.scaledFor) {
    p.scaled = Scaled(unscaled, n.lossyScale());
    p.scaledFor = unscaled;
    p.scaledAtPose = pose;
  }
  const ShapeGeometry g = p.scaled;
  const bool moved = pose != p.seenPose;
  const bool rehome = trigger != p.trigger || (moved && !p.controller && NearestBody(s) != p.body);
  if (g != p.built) {
    // A new Bullet shape; the old one goes only after nothing refers to it.
    std::unique_ptr<btCollisionShape> old = std::move(p.bullet);
    p.built = g;
    p.bullet = MakeBulletShape(g);
    p.bullet->setUserPointer(&p);
    DetachShape(p);
    AttachShape(p);
    return;
  }
  if (rehome) {
    DetachShape(p);
    AttachShape(p);
    return;
  }
  if (p.object && s.object().layer() != p.tag.layer) {
    p.tag.layer = s.object().layer();
    if (p.inBulletWorld) {  // re-adding drops the pairs the old layer allowed
      RemoveObject(p);
      AddObject(p);
    }
  }
  if (!moved) return;
  p.seenPose = pose;
  if (p.object) {
    p.object->setWorldTransform(WorldPoseOf(s, p.controller));
    // A character's kept neighbourhood is the mover's to read again.
    if (p.inBulletWorld) UpdateBounds(*p.object, p.resting, p.controller ? nullptr : &kDrivingRoom);
    return;
  }
  BodyProxy& b = *p.body;
  const btTransform local = NodePose(b.body->node()).inverse() * WorldPoseOf(s, false);
  if (NearlyEqual(local, p.local)) return;
  if (b.direct) {  // no longer centred: it needs the compound
    RebuildBody(b);
    return;
  }
  p.local = local;
  const auto it = std::find(b.children.begin(), b.children.end(), &p);
  b.compound->updateChildTransform(int(it - b.children.begin()), local);
  world_->updateSingleAabb(b.rigid.get());
}

namespace {

// The first solid thing a fast body would reach during the step.
struct FastSweep final : btCollisionWorld::ClosestConvexResultCallback {
  FastSweep(const Backend& b, const btRigidBody& self, const btTransform& from, const btTransform& to)
      : ClosestConvexResultCallback(from.getOrigin(), to.getOrigin()), backend(b), me(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ObjectTag* tag = TagOf(o);
    if (o == &me || !tag || tag->kind == ObjectKind::Trigger) return false;
    return backend.PairWanted(*TagOf(&me), *tag);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    ShapeProxy* p = ShapeOf(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
    if (!p || p->trigger) return m_closestHitFraction;
    hit = p;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
  }
  const Backend& backend;
  const btRigidBody& me;
  ShapeProxy* hit = nullptr;
};

}  // namespace

void Backend::SweepFastBodies(float dt) {
  swept_.clear();
  for (const auto& owned : bodies_) {
    BodyProxy& b = *owned;
    if (b.kinematic || b.children.size() != 1 || !b.rigid->isActive()) continue;
    ShapeProxy& p = *b.children.front();
    if (!p.bullet->isConvex()) continue;
    const btRigidBody& r = *b.rigid;
    // Where the step will take it: the velocity after this step's forces and gravity.
    const btVector3 v = r.getLinearVelocity() + (r.getTotalForce() * r.getInvMass() + r.getGravity()) * dt;
    const btVector3 motion = v * dt;
    if (motion.length() <= 0.5f * b.smallestExtent) continue;
    const btTransform from = r.getWorldTransform() * p.local;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + motion);
    FastSweep sweep(*this, r, from, to);
    world_->convexSweepTest(static_cast<const btConvexShape*>(p.bullet.get()), from, to, sweep, 0);
    if (!sweep.hasHit() || !sweep.hit) continue;
    BeginEvent e;
    const uint64_t ka = KeyOf(*p.shape), kb = KeyOf(*sweep.hit->shape);
    e.key = {std::min(ka, kb), std::max(ka, kb)};
    e.a = Ref<CollisionShape>(p.shape);
    e.b = Ref<CollisionShape>(sweep.hit->shape);
    e.point = ToVec(sweep.m_hitPointWorld);
    Vec3 normal = glm::normalize(ToVec(sweep.m_hitNormalWorld));
    if (glm::dot(normal, ToVec(motion)) > 0) normal = -normal;  // from the surface hit towards the body
    e.normalOnB = normal;
    swept_.push_back(e);
  }
}

void Backend::WriteBack() {
  for (const auto& owned : bodies_) {
    BodyProxy& b = *owned;
    if (b.kinematic || !b.rigid->isActive()) continue;
    const btTransform& t = b.rigid->getWorldTransform();
    Node& n = b.body->node();
    n.SetPositionAndRotation(ToVec(t.getOrigin()), ToQuat(t.getRotation()));
    // Moved by the simulation, not by the game: nothing to bring back at the next step.
    b.seenPose = n.poseVersion();
    for (ShapeProxy* p : b.children) p->seenPose = p->shape->node().poseVersion();
    for (ShapeProxy* p : b.riders) {
      p->object->setWorldTransform(WorldPoseOf(*p->shape, false));
      if (p->inBulletWorld) world_->updateSingleAabb(p->object.get());
      p->seenPose = p->shape->node().poseVersion();
    }
  }
}

namespace {
// Bullet keeps at most four points a manifold, so the lists below never hold more than four
// entries a manifold (and the swept hits). Made for that many and half again at once: they grow
// when the manifolds pass their high-water mark, not at each new peak of points in a busy street.
template <class T>
void ReserveFor(std::vector<T>& list, size_t entries) {
  if (list.capacity() < entries) list.reserve(entries + entries / 2);
}
}  // namespace

void Backend::CollectEvents() {
  begins_.clear();
  triggers_.clear();
  nextTouching_.clear();
  near_.clear();
  const int manifolds = dispatcher_->getNumManifolds();
  const size_t most = 4 * size_t(manifolds) + swept_.size();
  ReserveFor(begins_, most);
  ReserveFor(triggers_, most);
  ReserveFor(nextTouching_, most);
  ReserveFor(touching_, most);  // swapped with nextTouching_ below
  ReserveFor(near_, most);
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold& m = *dispatcher_->getManifoldByIndexInternal(i);
    for (int j = 0; j < m.getNumContacts(); ++j) {
      const btManifoldPoint& pt = m.getContactPoint(j);
      ShapeProxy* s0 = ShapeOf(m.getBody0(), pt.m_index0);
      ShapeProxy* s1 = ShapeOf(m.getBody1(), pt.m_index1);
      if (!s0 || !s1) continue;
      const bool touching = pt.getDistance() <= kTouchSlop;
      if (s0->trigger != s1->trigger) {
        if (!touching) continue;
        ShapeProxy* t = s0->trigger ? s0 : s1;
        ShapeProxy* o = s0->trigger ? s1 : s0;
        triggers_.push_back({{KeyOf(*t->shape), KeyOf(*o->shape)}, Ref<CollisionShape>(t->shape), Ref<CollisionShape>(o->shape)});
        continue;
      }
      if (s0->trigger) continue;
      const auto eventful = [](const ShapeProxy& s) { return s.body != nullptr || s.controller; };
      if (!eventful(*s0) && !eventful(*s1)) continue;
      const uint64_t k0 = KeyOf(*s0->shape), k1 = KeyOf(*s1->shape);
      const PairKey key{std::min(k0, k1), std::max(k0, k1)};
      if (!touching) {
        near_.push_back(key);
        continue;
      }
      nextTouching_.push_back(key);
      if (std::binary_search(touching_.begin(), touching_.end(), key)) continue;
      BeginEvent e;
      e.key = key;
      e.a = Ref<CollisionShape>(s0->shape);
      e.b = Ref<CollisionShape>(s1->shape);
      e.point = ToVec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
      e.normalOnB = ToVec(pt.m_normalWorldOnB);
      begins_.push_back(e);
    }
  }
  for (const BeginEvent& e : swept_) {
    nextTouching_.push_back(e.key);
    if (!std::binary_search(touching_.begin(), touching_.end(), e.key)) begins_.push_back(e);
  }
  // A pair stays in contact while Bullet still keeps points for it, so a resting body that hovers
  // around zero distance does not begin again and again.
  for (const PairKey& k : near_)
    if (std::binary_search(touching_.begin(), touching_.end(), k)) nextTouching_.push_back(k);
  std::sort(nextTouching_.begin(), nextTouching_.end());
  nextTouching_.erase(std::unique(nextTouching_.begin(), nextTouching_.end()), nextTouching_.end());
  std::swap(touching_, nextTouching_);

  const auto sameKey = [](const auto& a, const auto& b) { return a.key == b.key; };
  SortByKeyKeepingOrder(begins_);
  begins_.erase(std::unique(begins_.begin(), begins_.end(), sameKey), begins_.end());
  SortByKeyKeepingOrder(triggers_);
  triggers_.erase(std::unique(triggers_.begin(), triggers_.end(), sameKey), triggers_.end());
}

void Backend::DeliverEvents() {
  // Handlers may deactivate, destroy or create anything: every target is looked up again from its
  // Ref just before it is called, and nothing Bullet owns is touched from here on.
  for (const TriggerEvent& e : triggers_) {
    CollisionShape* t = e.trigger.get();
    if (!t || !t->inWorld() || !e.other || !e.other->inWorld()) continue;
    const auto stay = [&e](Component& c) {
      if (CollisionShape* other = e.other.get()) c.OnTriggerStay(*other);
    };
    DeliverToObject(engine_, t->object(), "OnTriggerStay", stay);
    if (const PhysicsBody* b = t->body(); b && &b->object() != &t->object())
      DeliverToObject(engine_, b->object(), "OnTriggerStay", stay);
  }
  for (const BeginEvent& e : begins_) {
    const auto deliver = [this](const Ref<CollisionShape>& me, const Ref<CollisionShape>& other, const BeginEvent& ev,
                                const Vec3& normal) {
      CollisionShape* a = me.get();
      CollisionShape* b = other.get();
      if (!a || !b || !a->inWorld() || !b->inWorld()) return;
      const Contact contact{a, b, &b->object(), b->body(), ev.point, normal};
      DeliverToObject(engine_, a->object(), "OnCollisionBegin", [&](Component& c) { c.OnCollisionBegin(contact); });
      if (const PhysicsBody* body = a->body(); body && &body->object() != &a->object())
        DeliverToObject(engine_, body->object(), "OnCollisionBegin", [&](Component& c) { c.OnCollisionBegin(contact); });
    };
    deliver(e.a, e.b, e, e.normalOnB);
    deliver(e.b, e.a, e, -e.normalOnB);
  }
}

}  // namespace pq::physics_detail
