// The character mover: collide and slide on Bullet convex sweeps of the controller's capsule.
//
// One Move: push out of anything the capsule is already inside, move sideways (and up) sliding
// along what is in the way, stepping onto ledges no higher than stepOffset, then move down onto
// the ground, and push out once more. The capsule keeps `skinWidth` of air between itself and what
// it stops against, so the next sweep starts clear of it and standing still does not jitter.

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/physics/backend.h"

namespace pq::physics_detail {

namespace {

constexpr int kSlideIterations = 4;
constexpr int kRecoverIterations = 4;
constexpr float kMinMove = 1e-5f;     // metres; shorter moves are not swept
constexpr float kGrazing = 1e-3f;     // hits this close to parallel to the motion do not block
constexpr float kPushOutSlack = 1e-3f;  // metres beyond the contact a push-out goes
// Metres one Move may push a character out of other characters. Walls and floors push out at once;
// people put down on top of each other step apart over a few frames, since pushing each at once
// out of the whole crowd sends it into the next one and the crowd flies off together.
constexpr float kCrowdPushPerMove = 0.1f;
// Room round a Move's reach that a character keeps of the resting city: enough to walk for a second
// or more before reading it again; a larger one would make every Move sort through more of it.
const btVector3 kWalkingRoom(1.5f, 0.75f, 1.5f);

enum class Phase { Lateral, Up, Down };

bool Solid(const Backend& b, const btCollisionObject& self, const btCollisionObject* o) {
  const ObjectTag* tag = TagOf(o);
  return o != &self && tag && tag->kind != ObjectKind::Trigger && b.PairWanted(*TagOf(&self), *tag);
}

UprightCapsule CapsuleOf(const btCollisionObject& o) {
  const auto& shape = static_cast<const btCapsuleShape&>(*o.getCollisionShape());
  return {o.getWorldTransform().getOrigin(), shape.getHalfHeight(), shape.getRadius()};
}

// The gap between two upright capsules: its length (negative when they overlap), the unit normal
// from b towards a and the point on b's surface nearest a. False when their axes cross, where no
// direction is the nearest one.
bool CapsuleGap(const UprightCapsule& a, const UprightCapsule& b, float& gap, btVector3& normal, btVector3& point) {
  const float aLow = a.centre.y() - a.halfHeight, aHigh = a.centre.y() + a.halfHeight;
  const float bLow = b.centre.y() - b.halfHeight, bHigh = b.centre.y() + b.halfHeight;
  float ya, yb;
  if (aLow > bHigh) {
    ya = aLow;
    yb = bHigh;
  } else if (bLow > aHigh) {
    ya = aHigh;
    yb = bLow;
  } else {
    ya = yb = 0.5f * (std::max(aLow, bLow) + std::min(aHigh, bHigh));  // side by side
  }
  const btVector3 onA(a.centre.x(), ya, a.centre.z()), onB(b.centre.x(), yb, b.centre.z());
  const btVector3 between = onA - onB;
  const float length = between.length();
  if (length < 1e-3f) return false;  // Bullet too would search for a penetration there
  normal = between / length;
  gap = length - a.radius - b.radius;
  point = onB + normal * b.radius;
  return true;
}

// Whether Bullet's box can be read as an upright box; tilted ones go to the general sweep.
bool UprightBoxOf(const btCollisionObject& o, UprightBox& box) {
  const btTransform& pose = o.getWorldTransform();
  const btMatrix3x3& turn = pose.getBasis();
  if (turn[1][1] != 1 || turn[0][1] != 0 || turn[2][1] != 0 || turn[1][0] != 0 || turn[1][2] != 0) return false;
  const auto& shape = static_cast<const btBoxShape&>(*o.getCollisionShape());
  box = {pose, shape.getHalfExtentsWithoutMargin(), shape.getMargin()};
  return true;
}

// The gap between an upright capsule and an upright box, as CapsuleGap. False when the capsule's
// axis enters the core box or comes within a millimetre of it.
bool BoxGap(const UprightCapsule& a, const UprightBox& b, float& gap, btVector3& normal, btVector3& point) {
  const btVector3 centre = b.pose.invXform(a.centre);  // in the box's frame, where its axes are the box's
  const btVector3& e = b.core;
  const float low = centre.y() - a.halfHeight, high = centre.y() + a.halfHeight;
  float ya, yb;
  if (low > e.y()) {
    ya = low;
    yb = e.y();
  } else if (high < -e.y()) {
    ya = high;
    yb = -e.y();
  } else {
    ya = yb = 0.5f * (std::max(low, -e.y()) + std::min(high, e.y()));  // beside it
  }
  const btVector3 onA(centre.x(), ya, centre.z());
  const btVector3 onB(std::clamp(centre.x(), -e.x(), e.x()), yb, std::clamp(centre.z(), -e.z(), e.z()));
  const btVector3 between = onA - onB;
  const float length = between.length();
  if (length < 1e-3f) return false;
  const btVector3 local = between / length;
  normal = b.pose.getBasis() * local;
  gap = length - a.radius - b.margin;
  point = b.pose(onB + local * b.margin);
  return true;
}

using Form = NearLeaf::Form;

// What `self` (the moving capsule) makes of `o`, with the capsule or box it reads it as.
Form FormOf(const Backend& b, const btCollisionObject& self, const btCollisionObject& o, UprightCapsule& capsule,
            UprightBox& box) {
  if (!Solid(b, self, &o)) return Form::Passable;
  if (self.getCollisionShape()->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return Form::General;
  const ObjectKind kind = TagOf(&o)->kind;
  const int type = o.getCollisionShape()->getShapeType();
  if (kind == ObjectKind::Controller && type == CAPSULE_SHAPE_PROXYTYPE) {
    capsule = CapsuleOf(o);
    return Form::Capsule;
  }
  if (kind == ObjectKind::Static && type == BOX_SHAPE_PROXYTYPE && UprightBoxOf(o, box)) return Form::Box;
  return Form::General;
}

// What Bullet's continuous sweep finds for an upright capsule against another upright capsule or
// an upright box, without its general GJK: the same conservative advancement (step by gap over
// closing speed until the gap is under a millimetre, giving up when they stop closing, pass the end
// of the motion or stop advancing), on the exact gap, which for these shapes is a few lines of
// arithmetic. Nearly every sweep of the character mover meets only such shapes (other people, the
// ground, walls), and the general query was most of a crowded frame. False when nothing is hit;
// `decided` false when the gap has no answer here and the general sweep must give it.
template <class Gap>
bool Advance(const UprightCapsule& moving, const btVector3& motion, Gap&& gapAt, float& fraction, btVector3& normal,
             btVector3& point, bool& decided) {
  constexpr float kClose = 0.001f;  // metres: Bullet's own threshold for a time of impact
  constexpr int kMaxIterations = 64;
  decided = true;
  if (motion.length() == 0) return false;
  const btVector3 closing = -motion;  // the other's velocity relative to the moving one
  UprightCapsule at = moving;
  float gap = 0;
  btVector3 n, c;
  if (!gapAt(at, gap, n, c)) return decided = false;
  if (closing.dot(n) <= SIMD_EPSILON) return false;
  float lambda = 0, last = 0;
  for (int iteration = 0; gap > kClose;) {
    const float speed = closing.dot(n);
    if (speed <= SIMD_EPSILON) return false;
    lambda += gap / speed;
    if (lambda > 1 || lambda < 0 || lambda <= last) return false;
    last = lambda;
    at.centre = moving.centre + motion * lambda;
    if (!gapAt(at, gap, n, c)) return decided = false;
    if (++iteration > kMaxIterations) return false;
  }
  fraction = lambda;
  normal = n;
  point = c;
  return true;
}

struct CapsuleSweep final : btCollisionWorld::ClosestConvexResultCallback {
  CapsuleSweep(const Backend& b, const btCollisionObject& self, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), backend(b), self(self), direction((to - from).normalized()) {
    if (self.getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
      capsule = CapsuleOf(self);
      capsule.centre = from;
      motion = to - from;
    }
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    UprightCapsule other;
    UprightBox box;
    const Form form = FormOf(backend, self, *o, other, box);
    return form != Form::Passable && !const_cast<CapsuleSweep*>(this)->Answered(*o, form, other, box);
  }
  // Another character or a plain upright box, answered here in the order Bullet meets it, as
  // Bullet would answer it; false when only Bullet can answer.
  bool Answered(const btCollisionObject& o, Form form, const UprightCapsule& other, const UprightBox& box) {
    float fraction = 1;
    btVector3 n, point;
    bool decided = false, found = false;
    if (form == Form::Capsule) {
      found = Advance(
          capsule, motion, [&](const UprightCapsule& at, float& g, btVector3& nn, btVector3& c) { return CapsuleGap(at, other, g, nn, c); },
          fraction, n, point, decided);
    } else if (form == Form::Box) {
      found = Advance(
          capsule, motion, [&](const UprightCapsule& at, float& g, btVector3& nn, btVector3& c) { return BoxGap(at, box, g, nn, c); },
          fraction, n, point, decided);
    }
    if (!decided) return false;
    if (found && fraction < m_closestHitFraction) Take(&o, TagOf(&o)->shape, n, point, fraction);
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    ShapeProxy* p = ShapeOf(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
    // Bullet's normal points out of what was hit, towards the capsule.
    const btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Take(r.m_hitCollisionObject, p, n, r.m_hitPointLocal, r.m_hitFraction);
    return m_closestHitFraction;
  }
  void Take(const btCollisionObject* o, ShapeProxy* p, const btVector3& n, const btVector3& point, float fraction) {
    if (!p || p->trigger) return;
    if (n.dot(direction) > -kGrazing) return;  // sliding along or leaving it
    hit = p;
    normal = n.normalized();
    m_closestHitFraction = fraction;
    m_hitCollisionObject = o;
    m_hitNormalWorld = normal;
    m_hitPointWorld = point;
  }
  const Backend& backend;
  const btCollisionObject& self;
  btVector3 direction;
  ShapeProxy* hit = nullptr;
  btVector3 normal{0, 1, 0};
  UprightCapsule capsule;
  btVector3 motion{0, 0, 0};
};

// Where a person standing on the very spot of another goes: no direction is the nearest one, so each
// takes its own, turned by the golden angle from the last one made. A crowd put down on one point
// spreads out round it instead of leaving all one way.
btVector3 SpreadDirection(const btCollisionObject& self) {
  constexpr float kGoldenAngle = 2.39996323f;  // radians
  const float angle = kGoldenAngle * float(self.getBroadphaseHandle()->m_uniqueId % 4096);
  return btVector3(Cos(angle), 0, Sin(angle));
}

struct Penetrations final : btCollisionWorld::ContactResultCallback {
  Penetrations(const Backend& b, const btCollisionObject& self, bool people) : backend(b), self(self), people(people) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    UprightCapsule other;
    UprightBox box;
    const Form form = FormOf(backend, self, *o, other, box);
    if (form == Form::Capsule) const_cast<Penetrations*>(this)->Meet(*o, other);
    return form != Form::Passable && form != Form::Capsule && !ClearOf(form, box);
  }
  // Another character, answered here: how deep the two upright capsules overlap is a few lines of
  // arithmetic, and two on one spot need a direction of their own.
  void Meet(const btCollisionObject& o, const UprightCapsule& other) {
    if (!people) return;
    const UprightCapsule me = CapsuleOf(self);
    float gap = 0;
    btVector3 normal, at;
    if (!CapsuleGap(me, other, gap, normal, at)) {
      normal = SpreadDirection(self);
      gap = -me.radius - other.radius;
      at = other.centre + normal * other.radius;
    }
    ShapeProxy* p = TagOf(&o)->shape;
    if (!p || gap >= deepest) return;
    deepest = gap;
    push = normal;
    point = at;
    shape = p;
    person = true;
  }
  // Whether the gap to a plain upright box is plainly open: Bullet's contact query could only find
  // points outside, which are no push.
  bool ClearOf(Form form, const UprightBox& box) const {
    constexpr float kClear = 0.001f;  // metres: far beyond the error of Bullet's distance
    float gap = 0;
    btVector3 normal, at;
    return form == Form::Box && BoxGap(CapsuleOf(self), box, gap, normal, at) && gap > kClear;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    const bool selfIsA = w0->getCollisionObject() == &self;
    ShapeProxy* p = ShapeOfWrapper(selfIsA ? w1 : w0);
    if (!p || p->trigger || cp.getDistance() >= deepest) return 0;
    deepest = cp.getDistance();
    // Bullet's normal points from B towards A; the push must carry the capsule out.
    push = selfIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    point = selfIsA ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
    shape = p;
    person = false;
    return 0;
  }
  const Backend& backend;
  const btCollisionObject& self;
  bool people;  // whether other characters count; when not, they are passed through
  float deepest = -1e-4f;  // shallower overlaps are left to the skin
  btVector3 push{0, 0, 0};
  btVector3 point{0, 0, 0};
  ShapeProxy* shape = nullptr;
  bool person = false;  // the deepest overlap is with another character
};

struct ProbeRay final : btCollisionWorld::ClosestRayResultCallback {
  ProbeRay(const Backend& b, const btCollisionObject& self, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), backend(b), self(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Solid(backend, self, static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  const Backend& backend;
  const btCollisionObject& self;
};

// Everything one Move may meet, from one walk of Bullet's broadphase instead of one walk per query.
//
// Bullet answers a sweep or a contact query by walking its two trees (moving objects first, then
// resting ones) depth first in a fixed order, calling back for each leaf whose bounds pass the
// query's test; a leaf passes only where every node above it does. So the leaves gathered here for
// a box holding the Move's queries, put one by one to each query's own test, are the leaves
// Bullet's own query would reach, in the order it would reach them, and the answers are the same,
// ties between equally near hits included. A query that reaches outside the box asks Bullet.
class Neighbourhood {
 public:
  Neighbourhood(Backend& backend, const btCollisionObject& self, MoveScratch& scratch, RestingNeighbourhood& resting)
      : backend_(backend), self_(self), scratch_(scratch), resting_(resting) {
    const btCollisionShape& shape = *self.getCollisionShape();
    if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
      // What Bullet's bounds of an unturned upright capsule come to, without the general turn.
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      const btScalar r = capsule.getRadius();
      extent_ = btVector3(r, r, r);
      extent_[capsule.getUpAxis()] = r + capsule.getHalfHeight();
    } else {
      btVector3 lo;
      shape.getAabb(btTransform::getIdentity(), lo, extent_);
    }
  }

  // The bounds Bullet gives the moving shape, unturned, at `origin`: the shape stays upright, so
  // they are the same extent round wherever it is, worked out once.
  void BoundsAt(const btVector3& origin, btVector3& lo, btVector3& hi) const {
    lo = origin - extent_;
    hi = origin + extent_;
  }

  // The moving objects' tree is walked every time. The resting tree is read from what the
  // character kept, which holds every resting leaf whose ancestors all meet a larger box, in the
  // order of a walk: those that meet this box are the ones a walk for it would reach, in its order.
  void Gather(const btVector3& lo, const btVector3& hi) {
    box_ = btDbvtVolume::FromMM(lo, hi);
    scratch_.near.clear();
    // Passable leaves stay: the pair search after the Move meets them too.
    Walk(backend_.broadphase().m_sets[0], box_, scratch_.near, false);
    moving_ = scratch_.near.size();
    const int layer = TagOf(&self_)->layer;
    if (resting_.layer != layer || !resting_.box.Contain(box_) || !backend_.RestingHolds(resting_.box, resting_.epoch)) {
      // Room to walk for a second or more before it must be read again; a larger box would make
      // every Move sort through more of the city.
      const btVector3 pad = kWalkingRoom;
      resting_.box = btDbvtVolume::FromMM(lo - pad, hi + pad);
      resting_.epoch = backend_.restingNow();
      resting_.layer = layer;
      resting_.Clear();
      Walk(backend_.broadphase().m_sets[1], resting_.box, resting_.leaves, false);
    }
    for (const NearLeaf& leaf : resting_.leaves)
      if (leaf.form != Form::Passable && Intersect(leaf.bounds, box_)) scratch_.near.push_back(leaf);
  }

  // The moving objects' leaves of the last gathering: the first of what the queries go through.
  MovingLeaves moving() const { return {scratch_.near.data(), moving_, box_}; }

  // Bullet's convexSweepTest of `shape` without turning; false when the sweep leaves the box.
  bool Sweep(const btConvexShape& shape, const btVector3& from, const btVector3& to, CapsuleSweep& result) const {
    const btVector3 castLo = -extent_, castHi = extent_;
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    if (!Holds(lo + castLo, hi + castHi)) return false;
    // The ray the broadphase follows, worked out as Bullet works it out.
    const btVector3 along = to - from;
    const btVector3 direction = along.fuzzyZero() ? btVector3(0, 0, 0) : along.normalized();
    btVector3 inverse;
    unsigned signs[3];
    for (int i = 0; i < 3; ++i) {
      inverse[i] = direction[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
      signs[i] = inverse[i] < 0;
    }
    const btScalar reach = direction.dot(along);
    // Whatever the ray test lets through meets the box the sweep passes through: a plain box test,
    // a centimetre wider than any rounding of the ray test, turns most leaves away first.
    const btVector3 spare(0.01f, 0.01f, 0.01f);
    const btDbvtVolume swept = btDbvtVolume::FromMM(lo + castLo - spare, hi + castHi + spare);
    for (const NearLeaf& leaf : scratch_.near) {
      if (result.m_closestHitFraction == 0) break;  // Bullet asks no further once a hit is at the start
      if (leaf.form == Form::Passable || !Intersect(leaf.bounds, swept)) continue;
      const btVector3 bounds[2] = {leaf.bounds.Mins() - castHi, leaf.bounds.Maxs() - castLo};
      btScalar enter = 1;
      if (!btRayAabb2(from, inverse, signs, bounds, enter, 0, reach)) continue;
      if (result.Answered(*leaf.object, leaf.form, leaf.capsule, leaf.box)) continue;
      auto* o = const_cast<btCollisionObject*>(leaf.object);
      const btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
      btCollisionWorld::objectQuerySingle(&shape, start, end, o, o->getCollisionShape(), o->getWorldTransform(), result, 0);
    }
    return true;
  }

  // Bullet's contactTest of `self` where it stands; false when its bounds leave the box.
  bool Contacts(btCollisionObject& self, Penetrations& result) const {
    btVector3 lo, hi;
    BoundsAt(self.getWorldTransform().getOrigin(), lo, hi);
    if (!Holds(lo, hi)) return false;
    const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
    for (const NearLeaf& leaf : scratch_.near) {
      if (leaf.form == Form::Passable || !Intersect(leaf.bounds, bounds)) continue;
      if (leaf.form == Form::Capsule) {
        result.Meet(*leaf.object, leaf.capsule);
        continue;
      }
      if (result.ClearOf(leaf.form, leaf.box)) continue;
      backend_.collisionWorld().contactPairTest(&self, const_cast<btCollisionObject*>(leaf.object), result);
    }
    return true;
  }

 private:
  // With a centimetre to spare, so that no rounding in Bullet's own tests can reach past the box.
  bool Holds(const btVector3& lo, const btVector3& hi) const {
    constexpr btScalar kSpare = 0.01f;
    const btVector3 spare(kSpare, kSpare, kSpare);
    return box_.Contain(btDbvtVolume::FromMM(lo - spare, hi + spare));
  }


  void Walk(const btDbvt& tree, const btDbvtVolume& box, std::vector<NearLeaf>& out, bool dropPassable) {
    WalkTree(tree, box, out, scratch_.walk, dropPassable,
             [this](NearLeaf& leaf) { return FormOf(backend_, self_, *leaf.object, leaf.capsule, leaf.box); });
  }

  Backend& backend_;
  const btCollisionObject& self_;
  MoveScratch& scratch_;
  RestingNeighbourhood& resting_;
  btDbvtVolume box_ = btDbvtVolume::FromMM(btVector3(0, 0, 0), btVector3(0, 0, 0));
  btVector3 extent_{0, 0, 0};
  size_t moving_ = 0;
};

struct Hit {
  bool hit = false;
  float distance = 0;  // metres along the sweep
  Vec3 normal{0, 1, 0};
  Vec3 point{0};
  ShapeProxy* shape = nullptr;
};

class Mover {
 public:
  // `start` is the capsule's centre and `displacement` the whole Move: together they bound where
  // its queries can reach.
  Mover(Backend& backend, CapsuleController& c, ShapeProxy& p, MoveScratch& scratch, const Vec3& start,
        const Vec3& displacement)
      : backend_(backend),
        self_(*p.object),
        shape_(static_cast<const btConvexShape&>(*p.bullet)),
        touches_(scratch.touches),
        near_(backend, *p.object, scratch, p.resting) {
    const float scale = UniformScale(c.node().lossyScale());
    skin_ = std::max(c.skinWidth * scale, 1e-4f);
    step_ = std::max(c.stepOffset * scale, 0.0f);
    minWalkableY_ = Cos(glm::radians(std::clamp(c.slopeLimit, 0.0f, 90.0f))) - 1e-4f;
    scale_ = scale;
    // Room for the move sideways, a step up and down, the skin on both sides, a whole push out of
    // the crowd and a shallow one out of a wall; a deeper push out, or any query past this, goes to
    // Bullet's broadphase. In a packed crowd nearly every Move pushes out: without the room for it,
    // most of its sweeps would walk the whole world.
    constexpr float kPushOutRoom = kCrowdPushPerMove + 0.05f;
    const float spare = 2 * skin_ + kPushOutRoom;
    const float across = glm::length(Vec3(displacement.x, 0, displacement.z)) + spare;
    const float up = std::max(displacement.y, 0.0f) + step_ + spare;
    const float down = std::max(-displacement.y, 0.0f) + step_ + spare;
    below_ = btVector3(across, down, across);
    above_ = btVector3(across, up, across);
    btVector3 lo, hi;
    near_.BoundsAt(ToBt(start), lo, hi);
    near_.Gather(lo - below_, hi + above_);
  }

  bool grounded() const { return grounded_; }
  MovingLeaves moving() const { return near_.moving(); }

  Vec3 Recover(Vec3 pos) {
    for (int i = 0; i < kRecoverIterations; ++i) {
      Place(pos);
      Penetrations found(backend_, self_, crowdPush_ > 0);
      if (!near_.Contacts(self_, found)) {
        btVector3 lo, hi;
        near_.BoundsAt(self_.getWorldTransform().getOrigin(), lo, hi);
        Regather(lo, hi);
        if (!near_.Contacts(self_, found)) backend_.collisionWorld().contactTest(&self_, found);
      }
      if (!found.shape) break;
      float depth = -found.deepest + kPushOutSlack;
      if (found.person) {
        depth = std::min(depth, crowdPush_);
        crowdPush_ -= depth;
      }
      pos += ToVec(found.push) * depth;
      Touch({true, 0, ToVec(found.push), ToVec(found.point), found.shape});
    }
    return pos;
  }

  Vec3 Lateral(const Vec3& pos, const Vec3& lateral) {
    bool blocked = false;
    const float travelledBefore = travelled_;
    const Vec3 direct = Slide(pos, lateral, Phase::Lateral, &blocked);
    const Vec3 flat(lateral.x, 0, lateral.z);
    if (!blocked || step_ <= 0 || lateral.y > 0 || glm::length(flat) < kMinMove) return direct;
    const size_t mark = touches_.size();
    const float travelledDirect = travelled_;
    travelled_ = travelledBefore;
    if (const auto stepped = Step(pos, flat, direct)) return *stepped;
    touches_.resize(mark);
    travelled_ = travelledDirect;
    return direct;
  }

  Vec3 Slide(Vec3 pos, const Vec3& delta, Phase phase, bool* blocked) {
    Vec3 remaining = delta;
    Vec3 lastPlane(0);
    bool hasPlane = false;
    for (int i = 0; i < kSlideIterations; ++i) {
      const float len = glm::length(remaining);
      if (len < kMinMove) break;
      const Vec3 dir = remaining / len;
      const Hit h = Sweep(pos, dir * (len + skin_));
      if (!h.hit) {
        pos += remaining;
        travelled_ += len;
        break;
      }
      // Stop where the gap to the surface, measured along its normal, is the skin; when it is
      // already less, back away along the normal.
      const float facing = -glm::dot(dir, h.normal);
      const float travel = std::clamp(h.distance - skin_ / std::max(facing, 0.1f), 0.0f, len);
      pos += dir * travel;
      travelled_ += travel;
      const float gap = (h.distance - travel) * facing;
      if (gap < skin_) pos += h.normal * (skin_ - gap);
      Touch(h);
      Vec3 n = h.normal;
      const bool walkable = n.y >= minWalkableY_;
      if (phase == Phase::Up) break;  // a ceiling ends the rise
      if (phase == Phase::Down && (walkable || OnLedge(h, pos))) {
        grounded_ = true;
        break;
      }
      if (phase == Phase::Lateral && !walkable) {
        // Too steep to stand on: a wall, which sideways motion may not climb.
        const Vec3 flat(n.x, 0, n.z);
        if (glm::length(flat) > 1e-4f) n = glm::normalize(flat);
        if (blocked) *blocked = true;
      }
      remaining = dir * (len - travel);
      remaining -= n * glm::dot(remaining, n);
      if (hasPlane && glm::dot(remaining, lastPlane) < 0) {
        // Into the corner of two planes: only along their crease.
        const Vec3 crease = glm::cross(lastPlane, n);
        const float creaseLength = glm::length(crease);
        remaining = creaseLength > 1e-4f ? crease / creaseLength * glm::dot(remaining, crease / creaseLength) : Vec3(0);
      }
      lastPlane = n;
      hasPlane = true;
      if (glm::dot(remaining, delta) <= 0) break;  // never back against the requested move
    }
    return pos;
  }

  void Touch(const Hit& h) {
    const Ref<CollisionShape> shape(h.shape->shape);
    for (const TouchRecord& t : touches_)
      if (t.shape == shape) return;
    touches_.push_back({shape, h.point, h.normal, travelled_});
  }

 private:
  // Up by the step height, across, then down onto what is there: taken only when it lands on
  // walkable ground and gets further than the plain move did.
  std::optional<Vec3> Step(const Vec3& pos, const Vec3& flat, const Vec3& direct) {
    const Vec3 up = Slide(pos, Vec3(0, step_, 0), Phase::Up, nullptr);
    const float raised = up.y - pos.y;
    if (raised < 1e-4f) return std::nullopt;
    const Vec3 ahead = Slide(up, flat, Phase::Lateral, nullptr);
    const Hit land = Sweep(ahead, Vec3(0, -(raised + skin_), 0));
    if (!land.hit) return std::nullopt;
    const Vec3 landed = ahead - Vec3(0, std::max(land.distance - skin_ / std::max(land.normal.y, 0.1f), 0.0f), 0);
    const Vec3 across = glm::normalize(flat);
    const bool better = glm::dot(landed - pos, across) > glm::dot(direct - pos, across) + 1e-4f;
    if (!better || !(land.normal.y >= minWalkableY_ || OnLedge(land, landed))) return std::nullopt;
    Touch(land);
    return landed;
  }

  // A capsule resting on a ledge's edge touches it with a slanted normal; it stands there when
  // the ground just past the edge, away from the capsule's axis, is walkable. On a steep slope
  // that ground is the slope itself.
  bool OnLedge(const Hit& h, const Vec3& centre) const {
    Vec3 across(h.point.x - centre.x, 0, h.point.z - centre.z);
    const float length = glm::length(across);
    if (h.normal.y <= 0 || length < 1e-4f) return false;
    across /= length;
    const Vec3 top = h.point + across * (0.05f * scale_) + Vec3(0, step_ + skin_, 0);
    const btVector3 from = ToBt(top), to = ToBt(top - Vec3(0, 2 * (step_ + skin_), 0));
    ProbeRay ray(backend_, self_, from, to);
    backend_.collisionWorld().rayTest(from, to, ray);
    return ray.hasHit() && ray.m_hitNormalWorld.normalized().y() >= minWalkableY_;
  }

  Hit Sweep(const Vec3& from, const Vec3& delta) {
    const btVector3 a = ToBt(from), b = ToBt(from + delta);
    CapsuleSweep sweep(backend_, self_, a, b);
    if (!near_.Sweep(shape_, a, b, sweep) && !SweepRegathered(a, b, sweep))
      backend_.collisionWorld().convexSweepTest(&shape_, btTransform(btQuaternion::getIdentity(), a),
                                                btTransform(btQuaternion::getIdentity(), b), sweep, 0);
    if (!sweep.hit) return {};
    return {true, sweep.m_closestHitFraction * glm::length(delta), ToVec(sweep.normal), ToVec(sweep.m_hitPointWorld),
            sweep.hit};
  }

  // A push out that carried the capsule past what was gathered: gather again round where the query
  // reaches, with the same room, rather than have each later query walk the whole world.
  void Regather(const btVector3& lo, const btVector3& hi) { near_.Gather(lo - below_, hi + above_); }

  bool SweepRegathered(const btVector3& a, const btVector3& b, CapsuleSweep& sweep) {
    btVector3 lo, hi, toLo, toHi;
    near_.BoundsAt(a, lo, hi);
    near_.BoundsAt(b, toLo, toHi);
    lo.setMin(toLo);
    hi.setMax(toHi);
    Regather(lo, hi);
    return near_.Sweep(shape_, a, b, sweep);
  }

  void Place(const Vec3& pos) { self_.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(pos))); }

  Backend& backend_;
  btCollisionObject& self_;
  const btConvexShape& shape_;
  std::vector<TouchRecord>& touches_;
  Neighbourhood near_;
  btVector3 below_{0, 0, 0}, above_{0, 0, 0};  // the room gathered round a query's own bounds
  float skin_ = 0.08f;
  float step_ = 0.3f;
  float minWalkableY_ = 0.7f;
  float scale_ = 1;
  float travelled_ = 0;
  float crowdPush_ = kCrowdPushPerMove;
  bool grounded_ = false;
};

}  // namespace

void Backend::Move(CapsuleController& c, const Vec3& displacement) {
  NoteChange();
  Node& node = c.node();
  ShapeProxy* p = c.proxy_;
  const Vec3 offset = c.center * node.lossyScale();
  if (!p || !p->inBulletWorld) {
    node.SetPosition(node.position() + displacement);
    c.grounded_ = false;
    if (p && p->object) {
      p->object->setWorldTransform(WorldPoseOf(c, true));
      p->seenPose = node.poseVersion();
    }
    return;
  }
  // Scratch of its own for this call, kept for the next: no allocation once the buffers have
  // grown, and a touch handler that moves another capsule gets the next one.
  if (moveDepth_ == moveScratch_.size()) moveScratch_.emplace_back();
  MoveScratch& scratch = moveScratch_[moveDepth_];
  std::vector<TouchRecord>& touches = scratch.touches;
  touches.clear();
  struct Depth {
    size_t& depth;
    explicit Depth(size_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(moveDepth_);
  const Vec3 start = node.position() + offset;
  Mover mover(*this, c, *p, scratch, start, displacement);
  Vec3 pos = mover.Recover(start);
  const Vec3 lateral(displacement.x, std::max(displacement.y, 0.0f), displacement.z);
  if (glm::length(lateral) > kMinMove) pos = mover.Lateral(pos, lateral);
  if (displacement.y < 0) pos = mover.Slide(pos, Vec3(0, displacement.y, 0), Phase::Down, nullptr);
  pos = mover.Recover(pos);
  c.grounded_ = mover.grounded();
  node.SetPosition(pos - offset);
  p->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(pos)));
  const MovingLeaves moving = mover.moving();
  UpdateBounds(*p->object, p->resting, nullptr, &moving);
  p->seenPose = node.poseVersion();

  const float length = glm::length(displacement);
  const Vec3 direction = length > 0 ? displacement / length : Vec3(0);
  for (const TouchRecord& t : touches) {
    CollisionShape* shape = t.shape.get();
    if (!shape) continue;
    const ControllerTouch touch{shape, &shape->object(), shape->body(), t.point, t.normal, direction, t.moveLength};
    DeliverToObject(engine_, c.object(), "OnControllerTouch", [&touch](Component& x) { x.OnControllerTouch(touch); });
  }
}

}  // namespace pq::physics_detail
