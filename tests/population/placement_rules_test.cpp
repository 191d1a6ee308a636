// What keeps the recycling of the population out of the player's sight and the traffic apart: no
// move in view, none twice in quick succession, no vehicle put down into another or onto a person,
// paths with nowhere to stand left out; and the tallies a run reports of it.

#include <gtest/gtest.h>

#include "population/npc.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "population/placement_rules.h"
#include "population/vehicle.h"
#include "population/way_point.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

TEST(Footprints, BoxesOverlapOnlyWhenTheyShareVolume) {
  const auto box = [](Vec3 at, float yaw) {
    Footprint f = VehicleFootprint(nullptr, at, EulerToQuat({0, yaw, 0}));
    return f;
  };
  struct Case {
    const char* what;
    Vec3 at;
    float yaw;
    bool overlaps;
  };
  // A 1.8 × 4 m car at the origin facing +z against another.
  for (const auto& [what, at, yaw, overlaps] : {Case{"nose to tail, a hand apart", {0, 0, 4.1f}, 0, false},
                                                Case{"nose into tail", {0, 0, 3.5f}, 0, true},
                                                Case{"side by side in two lanes", {2.0f, 0, 0}, 0, false},
                                                Case{"side by side, rubbing", {1.7f, 0, 0}, 0, true},
                                                Case{"across its nose", {0, 0, 2.85f}, 90, true},
                                                Case{"across, clear of its nose", {0, 0, 2.95f}, 90, false},
                                                Case{"turned, corner to corner", {2.2f, 0, 2.2f}, 45, true},
                                                Case{"above it", {0, 1.5f, 0}, 0, false}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Overlaps(box({0, 0, 0}, 0), box(at, yaw)), overlaps);
    EXPECT_EQ(Overlaps(box(at, yaw), box({0, 0, 0}, 0)), overlaps);
  }
}

// The block without its population; the player at the origin and the camera held still, looking
// along +x from beside the player, so that what lies east is in view and what lies west is not.
class PlacementRules : public testing::Test {
 protected:
  void SetUp() override {
    w.PlayerAtTheOriginWithNoPaths();
    Camera& camera = Required(Camera::Main(w.scene()));
    camera.node().SetPosition({0, 3, 0});
    camera.node().LookAt({10, 2, 0});
  }
  PathMan& man() { return *w.hub().pathMan; }
  PathBuilder& Path(PathBuilder::Type type, const std::vector<Vec3>& points, Vec3 centre) {
    PathBuilder& path = w.Create("test path").AddComponent<PathBuilder>();
    path.WhichType = type;
    for (const Vec3& p : points) {
      path.AddWaypoint(p);
      path.WaypointObjs.back()->node().SetPosition(p);
    }
    path.UpdateColor();
    path.TheCenter = centre;
    (type == PathBuilder::Type::Npc ? man().NpcPaths : man().VehPaths).emplace_back(&path);
    return path;
  }
  Npc& Person(Vec3 at) {
    SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
    Required(p.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
    return p.AddComponent<Npc>();
  }
  Vehicle& Car(Vec3 at, const Quat& facing = kIdentityRotation) {
    return Required(w.scene().Instantiate(w.engine().resources().Load("Vehicles/Vehicle"), at, facing).GetComponent<Vehicle>());
  }
  // Something moving with a body beside a waypoint, which the placement probe looks for.
  void Parked(Vec3 at) {
    SceneObject& o = w.Create("parked", at);
    o.AddComponent<PhysicsBody>().isKinematic = true;
    o.AddComponent<BoxShape>().size = {1.8f, 1.4f, 4};
  }
  bool Relocate(Npc& npc) { return man().RelocateNPC(Ref<Node>(&npc.node()), false); }
  bool Relocate(Vehicle& car) { return man().RelocateVehicle(Ref<Node>(&car.node()), false); }

  GameWorld w{GameWorld::Unpopulated};
};

TEST_F(PlacementRules, APersonInViewStaysAndNobodyIsPutDownWhereTheCameraLooks) {
  struct Case {
    const char* what;
    Vec3 person;
    std::vector<Vec3> waypoints;
    int chosen;  // -1: stays where it is
  };
  const Case cases[] = {
      {"seen where it is", {40, 0.05f, 0}, {{-12, 0.05f, 0}}, -1},
      {"unseen, the waypoint in view left for the one behind", {-40, 0.05f, 0}, {{11, 0.05f, 0}, {-12, 0.05f, 0}}, 1},
      {"unseen, only a waypoint in view", {-40, 0.05f, 0}, {{11, 0.05f, 0}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    PathBuilder& path = Path(PathBuilder::Type::Npc, c.waypoints, {0, 0, 0});
    Npc& npc = Person(c.person);
    EXPECT_EQ(Relocate(npc), c.chosen >= 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(npc.ThePath.get(), &path);
      EXPECT_EQ(npc.WhichWaypoint, c.chosen);
    } else {
      EXPECT_EQ(npc.node().position(), c.person);
    }
    w.scene().DestroyNow(npc.object());
  }
  EXPECT_EQ(man().relocations().inView, 0);
}

TEST_F(PlacementRules, AnActorPlacedRestsASecondAndAHalfBeforeItIsMovedAgainAndTheTallyCountsOnlyMoves) {
  Path(PathBuilder::Type::Npc, {{-12, 0.05f, 0}, {-11, 0.05f, 3}}, {0, 0, 0});
  Path(PathBuilder::Type::Npc, {{-12, 0.05f, -4}}, {1, 0, 0});
  Npc& npc = Person({-40, 0.05f, 0});
  ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), true));  // made: not a move
  EXPECT_EQ(man().relocations().total, 0);
  EXPECT_FALSE(Relocate(npc)) << "just placed";
  w.time().gameTime += 1.4;
  EXPECT_FALSE(Relocate(npc));
  w.time().gameTime += 0.1;
  EXPECT_TRUE(Relocate(npc));
  EXPECT_FALSE(Relocate(npc));
  w.time().gameTime += 1.5;
  EXPECT_TRUE(Relocate(npc));
  const RelocationTally& tally = man().relocations();
  EXPECT_EQ(tally.total, 2);
  EXPECT_EQ(tally.inView, 0);
  EXPECT_EQ(tally.withinASecond, 0);
}

TEST_F(PlacementRules, AVehicleIsNotPutDownIntoAnotherVehicleOrOntoAPersonNorCloseBehindACar) {
  struct Case {
    const char* what;
    Vec3 other;  // from the waypoint
    bool car;    // a car there, else a person
    bool placed;
  };
  int round = 0;
  for (const auto& [what, other, car, placed] :
       {Case{"a car on the waypoint", {0, 0, 0}, true, false}, Case{"a car 5 m ahead", {0, 0, 5}, true, false},
        Case{"a car 8 m ahead", {0, 0, 8}, true, true}, Case{"a person on the waypoint", {0.5f, 0, 1}, false, false},
        Case{"a person on the pavement beside it", {3, 0, 3}, false, true}}) {
    SCOPED_TRACE(what);
    SetUp();
    // West of the player, out of view; the probe meets a parked body 4 m to the side (its first
    // three rays meet nothing).
    const Vec3 point{-20, 0.6f, 30.0f * float(round++)};
    const Vec3 ground = point - Vec3(0, 0.55f, 0);  // the rays pass at the height of a bonnet
    w.player().node().SetPosition(point + Vec3(20, 0, 0));
    Path(PathBuilder::Type::vehicles, {point}, point);
    Path(PathBuilder::Type::vehicles, {point + Vec3(0, 0, 500)}, point + Vec3(0, 0, 500));
    man().PrevRelocate = 1;
    Parked(point + Vec3(-4, 0.7f, 0));
    w.Step();  // the parked body joins the physics world; nothing else moves after this
    SceneObject& there = car ? Car(ground + other).object() : Person(ground + other).object();
    Vehicle& moving = Car(point + Vec3(-300, 0, 0));
    EXPECT_EQ(Relocate(moving), placed);
    w.scene().DestroyNow(moving.object());
    w.scene().DestroyNow(there);
  }
}

// An actor left behind asks again frame after frame while every spot near enough is in view or
// taken: the first ask after that changes puts it down.
TEST_F(PlacementRules, APersonThatFoundEverySpotInViewOrTakenIsPutDownTheMomentOneIsNot) {
  struct Case {
    const char* what;
    void (*change)(GameWorld&, PathBuilder&, SceneObject& occupant);
    int chosen;
  };
  const Case cases[] = {
      {"the camera turns away", [](GameWorld& t, PathBuilder&, SceneObject&) {
         Required(Camera::Main(t.scene())).node().LookAt({0, 2, 40});
       }, 0},
      {"the waypoint in view is moved behind the camera", [](GameWorld&, PathBuilder& path, SceneObject&) {
         path.WaypointObjs[0]->node().SetPosition({-11, 0.05f, 3});
       }, 0},
      {"the one who took the waypoint out of view walks off", [](GameWorld&, PathBuilder&, SceneObject& occupant) {
         occupant.node().SetPosition({-30, 0.05f, 0});
       }, 1},
      {"the player steps nearer a waypoint out of view", [](GameWorld& t, PathBuilder&, SceneObject&) {
         t.player().node().SetPosition({-8, 0.05f, 0});
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // In view; behind the camera but taken; behind it and farther than a person is put down.
    PathBuilder& path = Path(PathBuilder::Type::Npc, {{11, 0.05f, 0}, {-12, 0.05f, 0}, {-20, 0.05f, -3}}, {0, 0, 0});
    SceneObject& occupant = w.Create("occupant", {-12, 0.05f, 0.5f});
    Required(path.WaypointObjs[1]->GetComponent<WayPoint>()).TheUser = Ref<Node>(&occupant.node());
    Npc& npc = Person({0, 0.05f, -40});
    EXPECT_FALSE(Relocate(npc));
    EXPECT_FALSE(Relocate(npc)) << "asked again with nothing changed";
    c.change(w, path, occupant);
    EXPECT_TRUE(Relocate(npc));
    EXPECT_EQ(npc.WhichWaypoint, c.chosen);
    w.scene().DestroyNow(npc.object());
    w.scene().DestroyNow(occupant);
    w.player().node().SetPosition({0, 0.05f, 0});
  }
}

TEST_F(PlacementRules, ACarThatFoundEverySpotInViewOrBlockedIsPutDownTheMomentOneIsNot) {
  struct Case {
    const char* what;
    void (*change)(GameWorld&, PathBuilder&, SceneObject& blocker);
    int chosen;
  };
  const Case cases[] = {
      {"the camera turns away", [](GameWorld& t, PathBuilder&, SceneObject&) {
         Required(Camera::Main(t.scene())).node().LookAt({0, 2, 40});
       }, 0},
      {"the waypoint in view is moved behind the camera", [](GameWorld&, PathBuilder& path, SceneObject&) {
         path.WaypointObjs[0]->node().SetPosition({-30, 0.6f, 40});
       }, 0},
      {"the car in the way drives off", [](GameWorld&, PathBuilder&, SceneObject& blocker) {
         blocker.node().SetPosition({-20, 0.05f, 60});
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // East of the player in view; west of it out of view but with a car on it. Each has a parked
    // body beside it for the probe to meet, and so has the place the first is moved to.
    const Vec3 east{30, 0.6f, 0}, west{-20, 0.6f, 0};
    PathBuilder& road = Path(PathBuilder::Type::vehicles, {east, west}, {0, 0, 0});
    Path(PathBuilder::Type::vehicles, {{0, 0.6f, 500}}, {0, 0, 500});
    man().PrevRelocate = 1;
    for (const Vec3& at : {east, west, Vec3(-30, 0.6f, 40)}) Parked(at + Vec3(-4, 0.7f, 0));
    w.Step();
    SceneObject& blocker = Car(west - Vec3(0, 0.55f, 0)).object();
    Vehicle& moving = Car({-300, 0.05f, 0});
    EXPECT_FALSE(Relocate(moving));
    EXPECT_FALSE(Relocate(moving)) << "asked again with nothing changed";
    c.change(w, road, blocker);
    EXPECT_TRUE(Relocate(moving));
    EXPECT_EQ(moving.WhichWaypoint, c.chosen);
    w.scene().DestroyNow(moving.object());
    w.scene().DestroyNow(blocker);
  }
}

TEST(PopulationStart, CarsMadeTogetherStartSpreadOutAndTrafficNeverOverlapsInTheBlock) {
  GameWorld w;
  std::vector<Vehicle*> cars = w.scene().FindAll<Vehicle>();
  ASSERT_EQ(cars.size(), 7u);
  for (size_t a = 0; a < cars.size(); ++a)
    for (size_t b = a + 1; b < cars.size(); ++b)
      EXPECT_GE(glm::distance(cars[a]->node().position(), cars[b]->node().position()), kVehicleSpacing);
  // A minute of traffic round a player who stands still, cars replaced as they are recycled.
  w.Advance(60);
  EXPECT_EQ(w.hub().pathMan->relocations().vehicleOverlapFrames, 0);
  EXPECT_EQ(w.hub().pathMan->relocations().withinASecond, 0);
}

TEST(PopulationStart, TwoCarsPutIntoEachOtherCountOneOverlapFrameEachFrameTillTheyPart) {
  GameWorld w(GameWorld::Unpopulated);
  const TemplateRef car = w.engine().resources().Load("Vehicles/Vehicle");
  SceneObject& a = w.scene().Instantiate(car, {200, 0.1f, 200}, kIdentityRotation);
  SceneObject& b = w.scene().Instantiate(car, {200, 0.1f, 202}, kIdentityRotation);
  w.Step(3);
  EXPECT_EQ(w.hub().pathMan->relocations().vehicleOverlapFrames, 3);
  b.node().SetPosition({200, 0.1f, 205});
  w.Step(3);
  EXPECT_EQ(w.hub().pathMan->relocations().vehicleOverlapFrames, 3);
  // Side by side across x, either way round, and a third car far off between them in x order.
  SceneObject& c = w.scene().Instantiate(car, {201, 0.1f, 400}, kIdentityRotation);
  struct Case {
    Vec3 b;
    int64_t counted;  // frames counted over two steps
  };
  int64_t before = w.hub().pathMan->relocations().vehicleOverlapFrames;
  for (auto [at, counted] : {Case{{201.5f, 0.1f, 200}, 2}, Case{{198.5f, 0.1f, 201}, 2}, Case{{202.5f, 0.1f, 200}, 0},
                             Case{{197.5f, 0.1f, 200}, 0}}) {
    b.node().SetPosition(at);
    w.Step(2);
    const int64_t now = w.hub().pathMan->relocations().vehicleOverlapFrames;
    EXPECT_EQ(now - before, counted) << at.x;
    before = now;
  }
  (void)a, (void)c;
}

TEST(PopulationStart, APathWithoutWaypointsIsNamedInOneWarningAndNobodyIsPlacedOnIt) {
  // An empty pedestrian path nearest the player, the first below the manager.
  GameWorld w([](GameWorld& g) {
    SceneObject& empty = g.Create("EmptyWalk", {0, 0, 0}, &g.hub().pathMan->node());
    empty.node().SetSiblingIndex(0);
    empty.AddComponent<PathBuilder>().TheCenter = g.player().node().position();
  });
  int warnings = 0;
  for (const LogLine& line : w.engine().log().Lines())
    warnings += line.text.find("EmptyWalk") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  w.Advance(5);
  int placed = 0;
  for (Npc* npc : w.scene().FindAll<Npc>()) {
    if (npc->IsNotRelocate) continue;
    ++placed;
    ASSERT_TRUE(npc->ThePath);
    EXPECT_NE(npc->ThePath->object().name(), "EmptyWalk");
  }
  EXPECT_EQ(placed, 13);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
