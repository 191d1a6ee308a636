// Ray casts and overlap tests. Every result is narrow-phase confirmed and filtered by the layer of
// the object the hit shape is on; the collision matrix plays no part here.

#include <algorithm>

#include "platform/physics/backend.h"

namespace pq::physics_detail {

namespace {

constexpr float kLongestRay = 1e6f;  // metres; an infinite ray is cut here

// The final filter, applied per shape. needsCollision sees a whole collision object only, and the
// children of a compound can sit on objects with different layers.
bool Accepted(const ShapeProxy& p, uint32_t mask, bool triggers) {
  return (mask & LayerBit(p.shape->object().layer())) && (triggers || !p.trigger);
}

// Works in two modes: with `all` set it collects every accepted hit, and with `all` null it keeps
// the nearest in `best`.
struct RayCollector final : btCollisionWorld::RayResultCallback {
  RayCollector(const btVector3& from, const btVector3& to, float length, uint32_t mask, bool triggers,
               std::vector<RaycastHit>* all)
      : from(from), to(to), length(length), mask(mask), triggers(triggers), all(all) {}

  // Overrides Bullet's own group and mask test without calling it, which is why collision
  // filtering has no say in queries. Objects without a tag are skipped.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return tag && (triggers || tag->kind != ObjectKind::Trigger);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // For compounds Bullet names the child in the triangle index.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const ShapeProxy* p = ShapeOf(r.m_collisionObject, child);
    // Returning the unchanged fraction leaves the ray at its current length, so a rejected shape
    // does not hide an accepted one behind it.
    if (!p || !Accepted(*p, mask, triggers)) return m_closestHitFraction;
    const btVector3 n =
        normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    RaycastHit hit;
    hit.shape = p->shape;
    hit.object = &p->shape->object();
    hit.body = p->shape->body();
    hit.point = ToVec(from.lerp(to, r.m_hitFraction));
    hit.normal = ToVec(n.length2() > 0 ? n.normalized() : n);
    // The fraction runs from 0 to 1 over the ray: 0.25 of a 40 metre ray is 10 metres.
    hit.distance = r.m_hitFraction * length;
    if (all) {
      all->push_back(hit);
      return m_closestHitFraction;  // stays 1: every hit along the ray comes
    }
    // Shortening the ray here makes Bullet pass over anything farther away, so the last hit stored
    // in `best` is the nearest.
    m_closestHitFraction = r.m_hitFraction;
    // hasHit() tests this pointer. List mode never sets it, so Backend::Raycast looks at the list
    // instead.
    m_collisionObject = r.m_collisionObject;
    best = hit;
    return r.m_hitFraction;
  }

  btVector3 from, to;
  float length;
  uint32_t mask;
  bool triggers;
  std::vector<RaycastHit>* all;
  RaycastHit best;
};

struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
  OverlapCollector(const btCollisionObject& query, uint32_t mask, bool triggers, std::vector<CollisionShape*>& out)
      : query(query), mask(mask), triggers(triggers), out(out) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return tag && (triggers || tag->kind != ObjectKind::Trigger);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // A positive distance is a gap between the surfaces, not an overlap.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the query object on either side, so the other side and its index must be
    // picked to match.
    const bool queryIsA = w0->getCollisionObject() == &query;
    const btCollisionObjectWrapper* other = queryIsA ? w1 : w0;
    ShapeProxy* p = ShapeOfWrapper(other);
    if (!p) p = ShapeOf(other->getCollisionObject(), queryIsA ? index1 : index0);
    if (!p || !Accepted(*p, mask, triggers)) return 0;
    // One shape can report several contact points, but it is listed once.
    if (std::find(out.begin(), out.end(), p->shape) == out.end()) out.push_back(p->shape);
    return 0;
  }

  const btCollisionObject& query;
  uint32_t mask;
  bool triggers;
  std::vector<CollisionShape*>& out;
};

}  // namespace

// The direction need not be of unit length. With `all` null, `nearest` must point to a hit; with
// `all` set, `nearest` is not used.
bool Backend::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit* nearest,
                      std::vector<RaycastHit>* all, uint32_t mask, bool triggers) const {
  const float len = glm::length(direction);
  // Written as negated comparisons so that NaN is turned away too, along with zero directions and
  // distances.
  if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
  // An infinite distance times a zero component of the direction would be NaN, so the cut must
  // come before `to` is worked out. Direction (0, 0, 2) with maxDistance 5 ends the ray 5 metres
  // along z, not 10.
  const float reach = std::min(maxDistance, kLongestRay);
  const btVector3 from = ToBt(origin);
  const btVector3 to = ToBt(origin + direction / len * reach);
  RayCollector ray(from, to, reach, mask, triggers, all);
  world_->rayTest(from, to, ray);
  if (all) {
    // Stable: hits at one distance keep the world's order, where std::sort's order of ties is the
    // standard library's own.
    std::stable_sort(all->begin(), all->end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return !all->empty();
  }
  if (!ray.hasHit()) return false;
  *nearest = ray.best;
  return true;
}

// A coarse test: it compares boxes, not shapes, and looks at neither layers nor triggers, so true
// means only that a body may be near.
bool Backend::AnyBodyNear(const Vec3& centre, float radius) const {
  const btVector3 c = ToBt(centre);
  for (const auto& b : bodies_) {
    const btRigidBody* rigid = b->rigid.get();
    if (!rigid || !rigid->getBroadphaseHandle()) continue;  // not in the world
    // The box the broadphase holds, which every query starts from.
    const btVector3& lo = rigid->getBroadphaseHandle()->m_aabbMin;
    const btVector3& hi = rigid->getBroadphaseHandle()->m_aabbMax;
    // Clamping gives the box point closest to the centre. With the box at 2 to 4 on x, the centre
    // at 0 and the other axes inside, the distance is 2, so radius 3 reaches it. A centre inside
    // the box gives distance 0.
    const btVector3 nearest(std::clamp(c.x(), lo.x(), hi.x()), std::clamp(c.y(), lo.y(), hi.y()),
                            std::clamp(c.z(), lo.z(), hi.z()));
    if ((nearest - c).length2() <= radius * radius) return true;
  }
  return false;
}

int Backend::OverlapSphere(const Vec3& centre, float radius, std::vector<CollisionShape*>& out, uint32_t mask,
                           bool triggers) const {
  if (!(radius > 0)) return 0;
  // The sphere and its object are reused by every call, although the method is const, so two
  // overlap queries must not run at the same time.
  querySphere_->setUnscaledRadius(radius);
  queryObject_->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
  OverlapCollector overlap(*queryObject_, mask, triggers, out);
  world_->contactTest(queryObject_.get(), overlap);
  return int(out.size());
}

}  // namespace pq::physics_detail
