// What one fixed step of a city block costs through the engine's physics layer, what the same
// scene costs in Bullet alone (the difference is the layer's overhead), and the price of queries.
//
// The block: 300 static buildings on a ground slab, 20 characters walking circles, 40 small
// bodies kept bouncing, and a 10 m trigger sphere carried by the first character.

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace pq {
namespace {

constexpr int kBuildings = 300;
constexpr int kCharacters = 20;
constexpr int kBodies = 40;
constexpr float kStep = 0.02f;     // s, one frame at 50 Hz holds one fixed step
// At 0.02 s a step this is a kick every 0.5 s, well inside the 2 s for which Bullet by default
// lets a slow body linger before it sleeps. A sleeping body is skipped by most of the step and
// would make it look cheaper.
constexpr int kKickEvery = 25;     // steps between kicks that keep the small bodies awake
constexpr float kSpacing = 7;      // m between building centres
constexpr int kQueries = 1000;

// Fills rows of 20 along x, so 300 buildings make 15 rows. Building 0 stands at (-66.5, 2, -52.5)
// and building 299 at (66.5, 2, 45.5). A height of 2 puts the 4 m cubes exactly on the slab, whose
// top is at 0, and leaves 3 m between neighbours.
Vec3 BuildingAt(int i) {
  const int row = i / 20, column = i % 20;
  return {(float(column) - 9.5f) * kSpacing, 2, (float(row) - 7.5f) * kSpacing};
}

// Characters walk between the rows of buildings, each on its own circle.
Vec3 CharacterStart(int i) { return {(float(i % 5) - 2) * kSpacing + 3.5f, 1.1f, (float(i / 5) - 2) * kSpacing + 3.5f}; }
// Returns a displacement for one step, not a velocity: 3 m/s for 0.02 s is 0.06 m sideways, and
// the drop is a constant 0.196 m that does not build up. The heading turns 0.05 rad a frame, so an
// unobstructed circle has a radius of 1.2 m and closes after about 126 frames; adding `i` gives
// each character its own phase.
Vec3 CharacterStep(int i, int frame) {
  const float a = 0.05f * float(frame) + float(i);
  return Vec3(std::cos(a), 0, std::sin(a)) * (3.0f * kStep) + Vec3(0, -9.81f * kStep, 0);
}
Vec3 BodyStart(int i) { return {(float(i % 8) - 4) * kSpacing + 3.5f, 1 + float(i % 3), (float(i / 8) - 2) * kSpacing + 3.5f}; }

struct EngineCity {
  EngineCity() {
    Scene& scene = engine.scene();
    SceneObject& ground = scene.CreateObject("Ground");
    ground.node().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<BoxShape>().size = Vec3(200, 1, 200);
    for (int i = 0; i < kBuildings; ++i) {
      SceneObject& b = scene.CreateObject("Building");
      b.node().SetPosition(BuildingAt(i));
      b.AddComponent<BoxShape>().size = Vec3(4, 4, 4);
    }
    for (int i = 0; i < kCharacters; ++i) {
      SceneObject& c = scene.CreateObject("Character");
      c.node().SetPosition(CharacterStart(i));
      characters.push_back(&c.AddComponent<CapsuleController>());
    }
    // Parented to the first character's node, so the trigger follows it without any code in Frame.
    SceneObject& zone = scene.CreateObject("Zone", &characters.front()->node());
    SphereShape& sphere = zone.AddComponent<SphereShape>();
    sphere.radius = 10;
    sphere.isTrigger = true;
    for (int i = 0; i < kBodies; ++i) {
      SceneObject& o = scene.CreateObject("Pebble");
      o.node().SetPosition(BodyStart(i));
      o.AddComponent<SphereShape>().radius = 0.1f;
      bodies.push_back(&o.AddComponent<PhysicsBody>());
    }
  }
  // Moves and kicks are queued before engine.Frame so that the step it runs sees them. `frame`
  // drives both the walking angle and the kick schedule, so it advances once per step.
  void Frame() {
    for (int i = 0; i < kCharacters; ++i) characters[i]->Move(CharacterStep(i, frame));
    if (frame % kKickEvery == 0)
      for (PhysicsBody* b : bodies) b->AddForce(Vec3(0.5f, 4, 0), ForceMode::VelocityChange);
    engine.Frame(kStep);
    ++frame;
  }
  Engine engine;
  // Non-owning: the components live in the engine's scene and must stay at the same address while
  // the city exists.
  std::vector<CapsuleController*> characters;
  std::vector<PhysicsBody*> bodies;
  int frame = 0;
};

// The city is built and warmed up outside the timed loop and is not reset between iterations. The
// 100 warm-up frames match the raw Bullet benchmark's, so both begin timing at the same point of
// the walk and on a kick frame.
void BM_PhysicsCityStepThroughEngine(benchmark::State& state) {
  EngineCity city;
  for (int i = 0; i < 100; ++i) city.Frame();  // past the first landing
  for (auto _ : state) city.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PhysicsCityStepThroughEngine);

// The same block in Bullet alone: plain objects for buildings and characters, rigid bodies for
// the pebbles, a trigger object, and characters moved by one sideways and one downward sweep.
struct RawCity {
  // Bullet's boxes take half extents, so (100, 0.5, 100) is the same 200 x 1 x 200 slab as in
  // EngineCity. The capsule's height of 1 excludes its caps; with a radius of 0.5 it stands 2 m
  // tall.
  RawCity()
      : dispatcher(&config),
        world(&dispatcher, &broadphase, &solver, &config),
        groundShape(btVector3(100, 0.5f, 100)),
        buildingShape(btVector3(2, 2, 2)),
        capsuleShape(0.5f, 1),
        pebbleShape(0.1f),
        zoneShape(10) {
    // Acts on the rigid bodies only. Characters are plain collision objects and fall through the
    // downward sweep in Frame.
    world.setGravity(btVector3(0, -9.81f, 0));
    // Lets each step skip the bounding boxes of inactive objects. It works together with the
    // sleeping state set in AddStatic; otherwise all 300 buildings would be recomputed every step.
    world.setForceUpdateAllAabbs(false);
    AddStatic(groundShape, btVector3(0, -0.5f, 0));
    for (int i = 0; i < kBuildings; ++i) {
      const Vec3 p = BuildingAt(i);
      AddStatic(buildingShape, btVector3(p.x, p.y, p.z));
    }
    for (int i = 0; i < kCharacters; ++i) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(&capsuleShape);
      o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      // Keeps the character active, so its bounding box goes on being refreshed during the step.
      o->forceActivationState(DISABLE_DEACTIVATION);
      const Vec3 p = CharacterStart(i);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      world.addCollisionObject(o.get());
      characters.push_back(std::move(o));
    }
    zone.setCollisionShape(&zoneShape);
    // Without contact response the zone still yields manifolds but pushes nothing, and NotMe uses
    // the same flag to keep sweeps from stopping at it.
    zone.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    zone.forceActivationState(DISABLE_DEACTIVATION);
    zone.setWorldTransform(characters.front()->getWorldTransform());
    // The dynamics world's default filter puts plain objects in the static group, which does not
    // pair with itself. The zone therefore meets the pebbles, but not the buildings or characters.
    world.addCollisionObject(&zone);
    for (int i = 0; i < kBodies; ++i) {
      btVector3 inertia;
      // For a solid sphere this is 0.4 * 1 * 0.1² = 0.004 on each axis. A zero inertia would leave
      // the pebble unable to spin.
      pebbleShape.calculateLocalInertia(1, inertia);
      auto b = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &pebbleShape, inertia));
      const Vec3 p = BodyStart(i);
      b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      // Continuous collision starts once a pebble moves more than 0.1 m, its own radius, in one
      // step, which is above 5 m/s at 0.02 s. The swept sphere is kept slightly smaller than the
      // pebble.
      b->setCcdMotionThreshold(0.1f);
      b->setCcdSweptSphereRadius(0.09f);
      world.addRigidBody(b.get());
      bodies.push_back(std::move(b));
    }
  }
  // The world holds raw pointers and is destroyed after the objects, being declared before them.
  // They must be taken out here, or its destructor would read freed memory.
  ~RawCity() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& c : characters) world.removeCollisionObject(c.get());
    for (auto& s : statics) world.removeCollisionObject(s.get());
    world.removeCollisionObject(&zone);
  }
  RawCity(const RawCity&) = delete;
  RawCity& operator=(const RawCity&) = delete;

  // The transform is set before the object is added because adding computes the bounding box, and
  // a sleeping static gets no later refresh.
  void AddStatic(btCollisionShape& shape, const btVector3& at) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(&shape);
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    o->setActivationState(ISLAND_SLEEPING);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world.addCollisionObject(o.get());
    statics.push_back(std::move(o));
  }

  struct NotMe final : btCollisionWorld::ClosestConvexResultCallback {
    NotMe(const btCollisionObject* me, const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b), me(me) {}
    // Replaces the base class's group and mask test altogether, so only these two conditions
    // decide what a sweep can hit.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      return o != me && o->hasContactResponse();
    }
    const btCollisionObject* me;
  };

  // Returns where the capsule ends up without moving it. On a hit it stops 1% of `delta` short of
  // the contact: a 0.06 m move hit at fraction 0.5 advances 0.49 of the way, 0.0294 m. The clamp
  // keeps a hit at a fraction below 0.01 from moving the capsule backwards.
  btVector3 Sweep(btCollisionObject& c, const btVector3& from, const btVector3& delta) {
    const btVector3 to = from + delta;
    NotMe cb(&c, from, to);
    world.convexSweepTest(&capsuleShape, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), cb);
    return cb.hasHit() ? from + delta * std::max(cb.m_closestHitFraction - 0.01f, 0.0f) : to;
  }

  void Frame() {
    for (int i = 0; i < kCharacters; ++i) {
      btCollisionObject& c = *characters[i];
      const Vec3 d = CharacterStep(i, frame);
      btVector3 p = c.getWorldTransform().getOrigin();
      p = Sweep(c, p, btVector3(d.x, 0, d.z));
      p = Sweep(c, p, btVector3(0, d.y, 0));
      c.getWorldTransform().setOrigin(p);
      // Writing the transform does not touch the broadphase, and the next character's sweep in
      // this loop would still find this one at its old place.
      world.updateSingleAabb(&c);
    }
    // Copied after the first character has moved. The step refreshes the zone's bounding box
    // itself, since the zone stays active.
    zone.setWorldTransform(characters.front()->getWorldTransform());
    if (frame % kKickEvery == 0)
      for (auto& b : bodies) {
        b->setLinearVelocity(b->getLinearVelocity() + btVector3(0.5f, 4, 0));
        // Setting a velocity does not wake a sleeping body.
        b->activate(true);
      }
    // Zero substeps turns off Bullet's time accumulator, so each call runs exactly one step of
    // kStep. With it, rounding could give a call no step at all.
    world.stepSimulation(kStep, 0, kStep);
    // What the layer does after a step: read every manifold for touching points.
    int touching = 0;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
      // A manifold can hold points that are close but still apart, with a positive distance; only
      // those at zero or below count as touching.
      for (int j = 0; j < manifold.getNumContacts(); ++j) touching += manifold.getContactPoint(j).getDistance() <= 0;
    }
    benchmark::DoNotOptimize(touching);
    ++frame;
  }

  // Declaration order matters: the world's constructor takes pointers to the four members above
  // it, which must be built before it and outlive it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btBoxShape groundShape, buildingShape;
  btCapsuleShape capsuleShape;
  btSphereShape pebbleShape, zoneShape;
  btCollisionObject zone;
  std::vector<std::unique_ptr<btCollisionObject>> statics, characters;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  int frame = 0;
};

void BM_PhysicsCityStepRawBullet(benchmark::State& state) {
  RawCity city;
  for (int i = 0; i < 100; ++i) city.Frame();
  for (auto _ : state) city.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PhysicsCityStepRawBullet);

// The world stands still while timed, and the rays are drawn beforehand so that random numbers
// stay out of the measurement. Origins span the whole grid. A slope of -0.05 drops about 1.5 m
// over the 30 m range, so rays starting lower than that can end on the ground.
void BM_PhysicsRaycasts(benchmark::State& state) {
  EngineCity city;
  for (int i = 0; i < 100; ++i) city.Frame();
  Random& random = city.engine.random();
  std::vector<Vec3> origins, directions;
  for (int i = 0; i < kQueries; ++i) {
    // One draw per statement: the same rays whichever compiler ordered the arguments.
    const float x = random.Range(-70.0f, 70.0f);
    const float y = random.Range(0.5f, 3.0f);
    origins.emplace_back(x, y, random.Range(-55.0f, 55.0f));
    const float a = random.Range(0.0f, 6.283f);
    directions.emplace_back(std::cos(a), -0.05f, std::sin(a));
  }
  PhysicsWorld& physics = city.engine.physics();
  for (auto _ : state) {
    int hits = 0;
    RaycastHit hit;
    for (int i = 0; i < kQueries; ++i) hits += physics.Raycast(origins[i], directions[i], 30, hit);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_PhysicsRaycasts);

// Like the raycasts, this queries a standing world with centres drawn in advance. A 2 m radius
// spans the 3 m gap: midway between two neighbours each wall is 1.5 m away, so both are found. A
// centre above 2 m no longer reaches the ground.
void BM_PhysicsOverlapSpheres(benchmark::State& state) {
  EngineCity city;
  for (int i = 0; i < 100; ++i) city.Frame();
  Random& random = city.engine.random();
  std::vector<Vec3> centres;
  for (int i = 0; i < kQueries; ++i) {
    const float x = random.Range(-70.0f, 70.0f);
    const float y = random.Range(0.0f, 3.0f);
    centres.emplace_back(x, y, random.Range(-55.0f, 55.0f));
  }
  PhysicsWorld& physics = city.engine.physics();
  // Declared outside the loop so that one vector serves every query.
  std::vector<CollisionShape*> found;
  for (auto _ : state) {
    int total = 0;
    for (const Vec3& c : centres) total += physics.OverlapSphere(c, 2, found);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_PhysicsOverlapSpheres);

}  // namespace
}  // namespace pq
