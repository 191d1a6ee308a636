// How vehicles drive their loops, are recycled out of view, run people over and blow up, in the
// block without its own population.

#include <gtest/gtest.h>

#include "core/health.h"
#include "economy/cash_obj.h"
#include "law/wanted_system.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "population/vehicle.h"
#include "population/way_point.h"
#include "presentation/pool_man.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

class VehicleTest : public testing::Test {
 protected:
  void SetUp() override {
    man().NpcPaths.clear();
    man().VehPaths.clear();
  }
  PathMan& man() { return *w.hub().pathMan; }

  PathBuilder& Road(const std::vector<Vec3>& points, bool listed = false) {
    PathBuilder& path = w.Create("test road").AddComponent<PathBuilder>();
    path.WhichType = PathBuilder::Type::vehicles;
    for (const Vec3& p : points) {
      path.AddWaypoint(p);
      path.WaypointObjs.back()->node().SetPosition(p);
    }
    path.UpdateColor();
    if (listed) man().VehPaths.emplace_back(&path);
    return path;
  }
  // Started, unless it must get its path before its first frame.
  Vehicle& Car(const char* kind, Vec3 at, bool start = true) {
    SceneObject& car = w.scene().Instantiate(w.engine().resources().Load(kind), at, kIdentityRotation);
    if (start) w.Step();
    return Required(car.GetComponent<Vehicle>());
  }
  static void Drive(Vehicle& car, PathBuilder& road, int waypoint) {
    car.ThePath = Ref<PathBuilder>(&road);
    car.WhichWaypoint = waypoint;
    car.Target = Ref<Node>(&road.WaypointObjs[size_t(waypoint)]->node());
  }
  // The player 25 m down the road, a listed bay beyond 15 m of it with a parked car for the
  // placement's probe to meet, another listed road far off, and an unlisted loop near the camera.
  struct Roads {
    PathBuilder& bay;
    PathBuilder& loop;
  };
  Roads BayAndLoop() {
    w.player().node().SetPosition({0, 0.05f, -25});
    w.Advance(1);  // the camera has caught up
    PathBuilder& bay = Road({{20, 0.1f, -25}}, true);
    Road({{-28, 0.1f, 28}}, true);
    SceneObject& parked = w.Create("parked", {20, 0.8f, -22});
    parked.AddComponent<PhysicsBody>().isKinematic = true;
    parked.AddComponent<BoxShape>().size = {1.8f, 1.4f, 4};
    return {bay, Road({{0, 0.1f, 5}, {0.5f, 0.1f, 5}})};
  }
  int ExplosionsPlaying() {
    int n = 0;
    for (const auto& e : w.hub().poolMan->SpawnedExplosion) n += e->activeSelf();
    return n;
  }

  GameWorld w{GameWorld::Unpopulated};
};

TEST_F(VehicleTest, WithinAMetreOfTheLastWaypointFlatOnItHeadsForTheFirstWhateverTheHeight) {
  std::vector<Vec3> ring;
  for (int i = 0; i < 8; ++i) ring.push_back({-8.0f + 2 * float(i), 0.1f, 10});
  ring[7].y = 3.1f;  // three metres above the car
  PathBuilder& road = Road(ring);
  struct Case {
    Vec3 offset;  // from waypoint 7, horizontally
    int next;
  };
  for (auto [offset, next] : {Case{{0.9f, 0, 0}, 0}, Case{{0, 0, -0.7f}, 0}, Case{{1.1f, 0, 0}, 7}}) {
    SCOPED_TRACE(offset.x + offset.z);
    Vehicle& car = Car("Vehicles/Vehicle", {ring[7].x + offset.x, 0.1f, ring[7].z + offset.z});
    Drive(car, road, 7);
    w.Step();
    EXPECT_EQ(car.WhichWaypoint, next);
    EXPECT_EQ(car.Target.get(), &road.WaypointObjs[size_t(next)]->node());
    EXPECT_EQ(car.V, 0.3f);
    w.scene().Destroy(car.object());
    w.Step();
  }
}

TEST_F(VehicleTest, ItMovesStraightAtItsWaypointByItsSpeedPerFrameAndStopsOnIt) {
  PathBuilder& road = Road({{10, 0.1f, 20}, {-10, 0.1f, 20}});
  Vehicle& car = Car("Vehicles/Vehicle", {0, 0.1f, 20});
  Drive(car, road, 0);
  const Vec3 before = car.node().position();
  w.engine().Frame(0.02f);  // 5 m/s for 0.02 s
  EXPECT_NEAR(glm::distance(car.node().position(), before), 0.1f, 1e-4f);
  EXPECT_NEAR(car.node().position().x, 0.1f, 1e-4f);
  // 1.2 m short of it (beyond the metre that counts as there), a frame worth 1.5 m puts it
  // exactly on it, not past it.
  car.node().SetPosition(road.WaypointObjs[0]->node().position() - Vec3(1.2f, 0, 0));
  w.engine().Frame(0.3f);
  EXPECT_EQ(car.node().position(), road.WaypointObjs[0]->node().position());
}

TEST_F(VehicleTest, ItsHeadingFollowsTheLevelAimOfItsLookHelperWithALag) {
  PathBuilder& road = Road({{20, 5.1f, 10}, {-20, 0.1f, 10}});  // high up: the aim stays level
  Vehicle& car = Car("Vehicles/Vehicle", {0, 0.1f, 10});
  Drive(car, road, 0);
  w.Step();
  EXPECT_NEAR(car.LookHelper->node().eulerAngles().y, 90, 0.5f);
  EXPECT_NEAR(car.LookHelper->node().forward().y, 0, 1e-4f);
  // The body turned on the aim of the frame before (none yet): it still faces +z.
  EXPECT_NEAR(car.node().eulerAngles().y, 0, 1e-3f);
  w.Step();
  const float yaw = car.node().eulerAngles().y;
  EXPECT_GT(yaw, 1);
  EXPECT_LT(yaw, 20);
  w.Advance(2);
  EXPECT_NEAR(car.node().eulerAngles().y, 90, 1);
  EXPECT_NEAR(car.node().up().y, 1, 1e-4f);
}

TEST_F(VehicleTest, AFarVehicleIsPlacedAgainOnlyWhenTheCameraCannotSeeIt) {
  const auto [bay, loop] = BayAndLoop();

  Vehicle& seen = Car("Vehicles/Vehicle", {0, 0.1f, 5});
  Drive(seen, loop, 0);
  ASSERT_GT(glm::distance(seen.node().position(), w.player().node().position()), 15);
  ASSERT_TRUE(w.hub().CheckIsVisible(Ref<SceneObject>(&seen.object())));
  man().PrevRelocate = 1;
  w.Step(5);
  EXPECT_EQ(seen.ThePath.get(), &loop);
  EXPECT_FALSE(Required(bay.WaypointObjs[0]->GetComponent<WayPoint>()).TheUser);

  Vehicle& unseen = Car("Vehicles/Vehicle", {0, 0.1f, -60}, false);
  Drive(unseen, loop, 0);
  man().PrevRelocate = 1;
  w.Step();  // it asks, and the bay suits
  EXPECT_EQ(unseen.ThePath.get(), &bay);
  EXPECT_EQ(Required(bay.WaypointObjs[0]->GetComponent<WayPoint>()).TheUser.get(), &unseen.node());
  EXPECT_EQ(seen.ThePath.get(), &loop);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

// A waypoint remembers the car that stood in the way of a placement there, but that car is asked
// again each time: once it has driven off, the waypoint takes the car.
TEST_F(VehicleTest, AWaypointACarStoodInTheWayOfTakesACarOnceThatOneHasGone) {
  const auto [bay, loop] = BayAndLoop();
  Vehicle& behind = Car("Vehicles/Vehicle", {0, 0.1f, -60}, false);
  Drive(behind, loop, 0);
  Vehicle& inTheWay = Car("Vehicles/Vehicle", {20, 0.1f, -20}, false);  // 5 m from the bay
  inTheWay.SetEnabled(false);  // parked: it neither drives nor asks to be placed itself
  man().PrevRelocate = 1;
  w.Step();  // the bay's parked body joins the world for the probe; the car behind asks in vain
  ASSERT_EQ(behind.ThePath.get(), &loop);
  man().PrevRelocate = 1;
  EXPECT_FALSE(man().RelocateVehicle(Ref<Node>(&behind.node()), false));
  EXPECT_EQ(behind.ThePath.get(), &loop);
  EXPECT_FALSE(man().RelocateVehicle(Ref<Node>(&behind.node()), false));  // still there, asked first
  inTheWay.node().SetPosition({-40, 0.1f, 40});
  EXPECT_TRUE(man().RelocateVehicle(Ref<Node>(&behind.node()), false));
  EXPECT_EQ(behind.ThePath.get(), &bay);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

// What the camera sees of a vehicle is its body model switched on: when another is switched on in
// its place, that one decides, however often the first was looked at before.
TEST_F(VehicleTest, TheBodyModelNowSwitchedOnDecidesWhetherTheCameraSeesTheVehicle) {
  const auto [bay, loop] = BayAndLoop();
  Vehicle& car = Car("Vehicles/Vehicle", {0, 0.1f, 5});
  Drive(car, loop, 0);
  man().PrevRelocate = 1;
  w.Step(5);
  ASSERT_EQ(car.ThePath.get(), &loop) << "in view, it stays";

  // The model shown now lies far behind the camera, out of its view: the vehicle is placed again.
  SceneObject* shown = nullptr;
  for (const Ref<SceneObject>& model : car.CarModels)
    if (model->activeSelf()) shown = model.get();
  ASSERT_NE(shown, nullptr);
  SceneObject& other = *(shown == car.CarModels.front().get() ? car.CarModels.back() : car.CarModels.front());
  shown->SetActive(false);
  other.node().SetLocalPosition({0, 0, -500});
  other.SetActive(true);
  man().PrevRelocate = 1;
  w.Step();
  EXPECT_EQ(car.ThePath.get(), &bay);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(VehicleTest, ADestroyedVehicleDropsTenNotesTwoMetresUpAndOneExplosionOnce) {
  Vehicle& car = Car("Vehicles/Vehicle", {10, 0.1f, -20});
  const Ref<SceneObject> ref(&car.object());
  const Vec3 at = car.node().position();
  const size_t notesBefore = w.scene().FindAll<CashObj>().size();
  const int explosionsBefore = ExplosionsPlaying();
  Health& health = Required(car.GetComponent<Health>());
  health.ChangeHealth(-1000, Ref<SceneObject>(&w.player().object()));
  ASSERT_EQ(w.scene().FindAll<CashObj>().size() - notesBefore, 10u);
  int raised = 0;
  for (CashObj* note : w.scene().FindAll<CashObj>())
    raised += std::abs(note->node().position().y - (at.y + 2)) < 1e-4f && HorizontalDistance(note->node().position(), at) < 1e-4f;
  EXPECT_EQ(raised, 10);
  EXPECT_EQ(ExplosionsPlaying() - explosionsBefore, 1);
  EXPECT_TRUE(car.IsDead);
  car.DieAction();
  health.ChangeHealth(-20, {});
  EXPECT_EQ(w.scene().FindAll<CashObj>().size() - notesBefore, 10u);
  EXPECT_EQ(ExplosionsPlaying() - explosionsBefore, 1);
  w.Step();
  EXPECT_FALSE(ref);
}

TEST_F(VehicleTest, ACarThatRunsIntoThePlayerHurtsAndKnocksItOncePerContact) {
  w.Advance(0.5);
  const Vec3 p = w.player().node().position();
  PathBuilder& road = Road({{p.x, 0.1f, p.z + 20}, {p.x, 0.1f, p.z - 20}});
  Vehicle& car = Car("Vehicles/Vehicle", {p.x, 0.1f, p.z + 4});
  car.node().SetEulerAngles({0, 180, 0});
  Drive(car, road, 1);  // straight through the player
  int hits = 0;
  Ref<SceneObject> by;
  w.playerHealth().damaged.Add(&hits, [&](float amount, Ref<SceneObject> attacker) {
    EXPECT_EQ(amount, -10);
    by = attacker;
    ++hits;
  });
  for (int frame = 0; frame < 30 && hits == 0; ++frame) w.Step();
  ASSERT_EQ(hits, 1);
  EXPECT_EQ(by.get(), &car.object());
  EXPECT_EQ(w.playerHealth()._Health, 90);
  EXPECT_GT(w.player().node().position().y, p.y + 0.5f);  // knocked up
  w.Step(3);
  EXPECT_EQ(hits, 1);  // the same contact hurts once
  w.playerHealth().damaged.Remove(&hits);
}

TEST_F(VehicleTest, EveryNewVehicleShowsExactlyOneOfItsBodyModels) {
  std::vector<int> shown(4, 0);
  for (int i = 0; i < 24; ++i) {
    Vehicle& car = Car("Vehicles/Vehicle", {40, -20, 40.0f + 5 * float(i)});
    int lit = 0;
    for (size_t m = 0; m < car.CarModels.size(); ++m)
      if (car.CarModels[m]->activeSelf()) ++lit, ++shown[m];
    EXPECT_EQ(lit, 1);
  }
  for (int n : shown) EXPECT_GT(n, 0);  // each model comes up at some point
}

// The top-up takes a wreck's copy back for the next car: the same object, alive again as a new car
// is, listening to its body once and showing one model drawn when it starts.
TEST_F(VehicleTest, AWreckTakenBackByTheTopUpIsAWholeNewCar) {
  w.player().node().SetPosition({0, 0.05f, -25});
  Road({{40, 0.1f, -25}, {60, 0.1f, -25}}, true);
  man().MaxVehs = 1;
  w.Step(2);
  std::vector<Vehicle*> cars = w.scene().FindAll<Vehicle>();
  ASSERT_EQ(cars.size(), 1u);
  SceneObject* const first = &cars[0]->object();
  const size_t notesBefore = w.scene().FindAll<CashObj>().size();
  for (int life = 1; life <= 3; ++life) {
    SCOPED_TRACE(testing::Message() << "life " << life);
    Vehicle& car = Required(w.scene().FindAll<Vehicle>().front());
    Health& health = Required(car.GetComponent<Health>());
    car.SetAttackTarget({});
    health.ChangeHealth(-1000, Ref<SceneObject>(&w.player().object()));
    EXPECT_TRUE(car.IsDead);
    EXPECT_EQ(w.scene().FindAll<CashObj>().size() - notesBefore, 10u * size_t(life));  // each life pays once
    w.Step();  // parked at the end of this frame
    EXPECT_TRUE(w.scene().FindAll<Vehicle>().empty());
    w.Step(2);  // taken back by the top-up, then started
    cars = w.scene().FindAll<Vehicle>();
    ASSERT_EQ(cars.size(), 1u);
    Vehicle& next = *cars[0];
    EXPECT_EQ(&next.object(), first);
    EXPECT_FALSE(next.IsDead);
    EXPECT_TRUE(next.TheMan);
    EXPECT_TRUE(next.ThePath);
    Health& body = Required(next.GetComponent<Health>());
    EXPECT_EQ(body._Health, body.ConstHealth);
    EXPECT_EQ(body.damaged.size(), 1u);
    EXPECT_EQ(body.died.size(), 1u);
    int lit = 0;
    for (const Ref<SceneObject>& model : next.CarModels) lit += model->activeSelf();
    EXPECT_EQ(lit, 1);
    // Its box is where it stands in this life, not where the last one ended.
    const Footprint here = VehicleFootprint(&next, next.node().position(), next.node().rotation());
    EXPECT_EQ(next.footprint().center, here.center);
    // It hears its body again: a hit turns it on its attacker.
    body.ChangeHealth(-1, Ref<SceneObject>(&w.player().object()));
    EXPECT_EQ(next.AttackTarget.get(), &w.player().object());
  }
}

}  // namespace
}  // namespace pq::test
