// The population manager: the start, the top-up, and where it places people and vehicles.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/health.h"
#include "platform/scene/json_file.h"
#include "population/npc.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "population/vehicle.h"
#include "population/way_point.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The population split by kind. The members start at zero, so Count only has to increment the ones
// it meets.
struct Census {
  int pedestrians = 0, cops = 0, traffic = 0, police = 0;
};

// The roaming population as the top-up counts it.
Census Count(GameWorld& w) {
  Census c;
  w.scene().ForEach<Character>([&](Character& p) {
    // A character without an Npc component, or one flagged IsNotRelocate, is left out of the
    // tally. That is the same filter the tests use when they pick victims, so the numbers and the
    // people hit refer to one group. Nothing here looks at health, so a dead person counts for as
    // long as the body exists.
    const Npc* npc = p.GetComponent<Npc>();
    if (!npc || npc->IsNotRelocate) return;
    if (p.characterType == Character::CharacterType::Npc) ++c.pedestrians;
    if (p.characterType == Character::CharacterType::Cop) ++c.cops;
  });
  // Vehicles have no such exemption: each one in the scene is counted, and any type other than Cop
  // falls under traffic.
  w.scene().ForEach<Vehicle>([&](Vehicle& v) { ++(v.type == Vehicle::Type::Cop ? c.police : c.traffic); });
  return c;
}

TEST(Population, StartFillsTheBlockWithTenPeopleThreeCopsFiveCarsAndTwoPoliceCarsEachOnItsOwnWaypoint) {
  GameWorld w;
  const Census c = Count(w);
  EXPECT_EQ(c.pedestrians, 10);
  EXPECT_EQ(c.cops, 3);
  EXPECT_EQ(c.traffic, 5);
  EXPECT_EQ(c.police, 2);
  // Each is where its waypoint is and is recorded there; no two share one.
  std::map<const SceneObject*, int> users;
  // People and vehicles go into the same map, keyed by the waypoint object they target. With 10 +
  // 3 + 5 + 2 = 20 of them, the map reaches 20 keys only if no waypoint is used twice; a single
  // shared one would leave 19.
  for (Npc* npc : w.scene().FindAll<Npc>()) {
    ASSERT_TRUE(npc->ThePath && npc->Target);
    EXPECT_EQ(npc->ThePath->WhichType, PathBuilder::Type::Npc);
    ++users[&npc->Target->object()];
  }
  for (Vehicle* car : w.scene().FindAll<Vehicle>()) {
    ASSERT_TRUE(car->ThePath && car->Target);
    EXPECT_EQ(car->ThePath->WhichType, PathBuilder::Type::vehicles);
    EXPECT_LT(glm::distance(car->node().position(), car->Target->position()), 0.5f);
    ++users[&car->Target->object()];
  }
  EXPECT_EQ(users.size(), 20u);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

// Every path turns itself off in its first frame; a manager made a frame later still finds them all.
TEST(Population, AManagerThatStartsAfterItsPathsFindsEveryOneOfThem) {
  GameWorld w;
  PathMan& first = *w.hub().pathMan;
  // Without this check an empty list would let the loops and size comparisons below pass without
  // testing anything.
  ASSERT_FALSE(first.Paths.empty());
  w.Step();
  for (const Ref<PathBuilder>& path : first.Paths) ASSERT_FALSE(path->enabled());

  PathMan& late = first.object().AddComponent<PathMan>();
  // The limits are zeroed before the step, so the second manager has no population of its own to
  // fill and the step shows only which paths it gathers. The order is compared too, entry by
  // entry, because the tests treat positions in these lists as path identities.
  late.MaxNpc = late.MaxCops = late.MaxVehs = late.MaxCopVehs = 0;
  w.Step();
  ASSERT_EQ(late.Paths.size(), first.Paths.size());
  for (size_t i = 0; i < late.Paths.size(); ++i) EXPECT_EQ(late.Paths[i].get(), first.Paths[i].get()) << i;
  EXPECT_EQ(late.NpcPaths.size(), first.NpcPaths.size());
  EXPECT_EQ(late.VehPaths.size(), first.VehPaths.size());
}

TEST(Population, TheTopUpReplacesAtMostOneOfEachKindPerFrameAndLeavesBuildingOccupantsOut) {
  GameWorld w;
  // An occupant of a building: a pedestrian that the manager neither counts nor replaces.
  SceneObject& occupant = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {0, 0.05f, 8},
                                                kIdentityRotation);
  // The occupant gets the same character type as a roaming pedestrian, so IsNotRelocate is the
  // only thing that keeps it out of the count. If the flag were ignored, the tally after the step
  // would be 11 instead of 10.
  Required(occupant.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  occupant.AddComponent<Npc>().IsNotRelocate = true;
  w.Step();
  ASSERT_EQ(Count(w).pedestrians, 10);

  // Victims are chosen with the filter Count applies, so each death lowers a number that is being
  // watched. Killing the occupant or a cop by accident would leave the pedestrian count unchanged.
  std::vector<Npc*> people;
  std::vector<Vehicle*> cars;
  for (Npc* npc : w.scene().FindAll<Npc>())
    if (!npc->IsNotRelocate && Required(npc->GetComponent<Character>()).characterType == Character::CharacterType::Npc)
      people.push_back(npc);
  for (Vehicle* car : w.scene().FindAll<Vehicle>())
    if (car->type == Vehicle::Type::Normal) cars.push_back(car);
  // Two of each kind are killed because a limit of one replacement per frame cannot be seen when
  // only one is missing.
  for (int i = 0; i < 2; ++i) {
    Required(people[size_t(i)]->GetComponent<Health>()).ChangeHealth(-1000, {});
    Required(cars[size_t(i)]->GetComponent<Health>()).ChangeHealth(-1000, {});
  }
  // The wrecks go at the end of this frame and are replaced one a frame; the dead count until
  // their bodies are removed, five seconds on, and are then replaced one a frame too.
  std::vector<int> trafficSeen, peopleSeen;
  // Six seconds' worth of frames at sixty a second, which leaves room for the five-second removal
  // of the bodies and the two replacement frames after it.
  for (int frame = 0; frame < 6 * 60; ++frame) {
    w.Step();
    const Census c = Count(w);
    trafficSeen.push_back(c.traffic);
    peopleSeen.push_back(c.pedestrians);
  }
  // Five cars less two wrecks gives 3 after the first frame, then one replacement a frame gives 4
  // and 5. Refilling both at once would read 3, 5, 5.
  EXPECT_EQ(std::vector<int>(trafficSeen.begin(), trafficSeen.begin() + 3), (std::vector<int>{3, 4, 5}));
  // The first reading of 8 marks the frame in which both bodies went. Its index must be above 240,
  // which proves the dead were still counted until then. The bound on removed + 2 has to be
  // asserted before the two entries after it are read.
  const auto removed = std::find(peopleSeen.begin(), peopleSeen.end(), 8);
  ASSERT_NE(removed, peopleSeen.end());
  EXPECT_GT(removed - peopleSeen.begin(), 4 * 60);
  ASSERT_LT(removed + 2, peopleSeen.end());
  EXPECT_EQ(*(removed + 1), 9);
  EXPECT_EQ(*(removed + 2), 10);
  EXPECT_EQ(peopleSeen.back(), 10);
  const Ref<SceneObject> stays(&occupant);
  EXPECT_TRUE(stays);
}

// --- placement on paths made for the test ------------------------------------------------------

// The block without its population and with the manager's path lists given by each test. The
// player stands at the origin, which every distance is measured from.
class Placement : public testing::Test {
 protected:
  // Tests that run a table of cases also call this by hand at the start of a case, to empty the
  // manager's path lists and put the player back. The world itself is the same one throughout, so
  // people and objects made by earlier cases are still in it.
  void SetUp() override {
    w.PlayerAtTheOriginWithNoPaths();
  }
  PathMan& man() { return *w.hub().pathMan; }

  // A path through these points, its centre where told, appended to the manager's list of its kind.
  PathBuilder& Path(PathBuilder::Type type, const std::vector<Vec3>& points, Vec3 centre) {
    SceneObject& o = w.Create("test path");
    PathBuilder& path = o.AddComponent<PathBuilder>();
    path.WhichType = type;
    for (const Vec3& p : points) {
      path.AddWaypoint(p);
      path.WaypointObjs.back()->node().SetPosition(p);  // exactly there: some distances are on a bound
    }
    // This pass adds the WayPoint markers that Marker and Occupy need, so it must run once the
    // points exist. It also recomputes the centre from the waypoints, so the centre a test asks
    // for has to be assigned afterwards or it would be overwritten.
    path.UpdateColor();
    path.TheCenter = centre;
    (type == PathBuilder::Type::Npc ? man().NpcPaths : man().VehPaths).emplace_back(&path);
    return path;
  }
  // Waypoints in a row along +x from the player, so each number is directly the distance the
  // manager measures. The centre is separate from the points: it only influences which path is
  // chosen, not which waypoint.
  PathBuilder& PathAt(PathBuilder::Type type, const std::vector<float>& eastOfPlayer, Vec3 centre = Vec3(20, 0, 0)) {
    std::vector<Vec3> points;
    for (float d : eastOfPlayer) points.push_back({d, 0.05f, 0});
    return Path(type, points, centre);
  }
  // Something solid that moves with a body, which a placement probe counts as an obstacle.
  SceneObject& Body(Vec3 at) {
    SceneObject& o = w.Create("parked", at);
    o.AddComponent<PhysicsBody>().isKinematic = true;
    // The box is 4 m long in z, so its near face is 2 m closer than its centre. The probe tests
    // rely on that when they put a body just inside or just outside a ray's reach.
    o.AddComponent<BoxShape>().size = {1.8f, 1.4f, 4};
    return o;
  }
  static WayPoint& Marker(PathBuilder& path, int i) { return Required(path.WaypointObjs[size_t(i)]->GetComponent<WayPoint>()); }
  // The waypoint's own node is recorded as its user. That occupant is at distance zero and moves
  // along with the waypoint, so the rule that frees a waypoint once its user is more than 5 m away
  // cannot apply to it.
  void Occupy(PathBuilder& path, int i) { Marker(path, i).TheUser = Ref<Node>(&path.WaypointObjs[size_t(i)]->node()); }

  // The default spot is 40 m from the player, away from the waypoints the tests lay out, so a
  // position equal to a waypoint's can only come from a placement. The person starts without a
  // path or target.
  Npc& Person(Vec3 at = {0, 0.05f, -40}) {
    SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
    Required(p.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
    return p.AddComponent<Npc>();
  }
  Vehicle& Car(Vec3 at = {40, 0, -40}) {
    return Required(w.scene().Instantiate(w.engine().resources().Load("Vehicles/Vehicle"), at, kIdentityRotation)
                        .GetComponent<Vehicle>());
  }

  GameWorld w{GameWorld::Unpopulated};
};

// Farther than 15 m a person would only ask to be placed again at once.
TEST_F(Placement, AnUnforcedPersonGoesToTheNearestFreeWaypointBeyondTenAndNearerThanFifteenMetres) {
  struct Case {
    std::vector<float> distances;
    int chosen;  // -1: none
  };
  // Both bounds are exclusive: in {100, 10.5, 10} the point at exactly 10 m is passed over for the
  // one at 10.5, and in {15, 14.9} the point at exactly 15 is passed over for 14.9. List order
  // matters only for a tie, where {14, 14} gives the earlier index 0.
  for (const auto& [distances, chosen] : {Case{{8, 12, 30}, 1}, Case{{30, 12, 8}, 1}, Case{{10, 100}, -1},
                                          Case{{100, 10.5f, 10}, 1}, Case{{99.5f}, -1}, Case{{14, 14}, 0},
                                          Case{{15, 14.9f}, 1}, Case{{16, 30}, -1}}) {
    SCOPED_TRACE(testing::Message() << "case with " << distances.size() << " waypoints, first at " << distances[0]);
    SetUp();
    PathBuilder& path = PathAt(PathBuilder::Type::Npc, distances);
    Npc& npc = Person();
    const Vec3 before = npc.node().position();
    const bool placed = man().RelocateNPC(Ref<Node>(&npc.node()), false);
    EXPECT_EQ(placed, chosen >= 0);
    if (chosen < 0) {
      EXPECT_EQ(npc.node().position(), before);  // nothing about it changed
      EXPECT_FALSE(npc.ThePath);
      EXPECT_FALSE(Marker(path, 0).TheUser);
      continue;
    }
    EXPECT_EQ(npc.WhichWaypoint, chosen);
    EXPECT_EQ(npc.ThePath.get(), &path);
    EXPECT_EQ(npc.Target.get(), &path.WaypointObjs[size_t(chosen)]->node());
    EXPECT_EQ(npc.node().position(), path.WaypointObjs[size_t(chosen)]->node().position());
    // The waypoint must record the newcomer as its user, since this record is what makes the next
    // request treat it as taken.
    EXPECT_EQ(Marker(path, chosen).TheUser.get(), &npc.node());
  }
}

TEST_F(Placement, AForcedPersonTakesTheLastFreeWaypointOrWaypointZeroWhenNoneIsFree) {
  struct Case {
    std::vector<int> free;
    int chosen;
  };
  // With 2 and 5 free the answer is 5, the last free index and not the first. When all eight are
  // taken the person still gets index 0, and the marker's previous user is replaced by the
  // newcomer.
  for (const auto& [free, chosen] : {Case{{2, 5}, 5}, Case{{}, 0}, Case{{0, 7}, 7}, Case{{3}, 3}}) {
    SCOPED_TRACE(testing::Message() << free.size() << " free, expecting " << chosen);
    SetUp();
    // The points lie 2 to 9 m away, all below the 10 m an unforced placement requires, so success
    // here can only come from the forced rule.
    PathBuilder& path = PathAt(PathBuilder::Type::Npc, {2, 3, 4, 5, 6, 7, 8, 9});  // near: forced ignores distance
    for (int i = 0; i < 8; ++i)
      if (std::find(free.begin(), free.end(), i) == free.end()) Occupy(path, i);
    Npc& npc = Person();
    EXPECT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), true));
    EXPECT_EQ(npc.WhichWaypoint, chosen);
    EXPECT_EQ(Marker(path, chosen).TheUser.get(), &npc.node());
  }
}

// A crowd larger than the waypoints must not all land on one spot, where their capsules would pile.
TEST_F(Placement, AForcedPersonWhosePathIsFullTakesAnotherPathsFreeWaypointElseEachWaypointInTurn) {
  // The near path is index 0 with all three points taken, and the far path is index 1 with only
  // its second point free. Marking index 1 as used last steers the choice to the near path, so
  // landing on the far one shows the spill from a full path.
  PathBuilder& near = PathAt(PathBuilder::Type::Npc, {2, 3, 4}, {5, 0, 0});
  PathBuilder& far = PathAt(PathBuilder::Type::Npc, {60, 61}, {60, 0, 0});
  for (int i = 0; i < 3; ++i) Occupy(near, i);
  Occupy(far, 0);
  man().PrevRelocateNpc = 1;  // the near path is the one chosen
  Npc& spilled = Person();
  EXPECT_TRUE(man().RelocateNPC(Ref<Node>(&spilled.node()), true));
  EXPECT_EQ(spilled.ThePath.get(), &far);
  EXPECT_EQ(spilled.WhichWaypoint, 1);

  // Now every waypoint is taken: five more people, one on each waypoint of both paths.
  std::vector<std::pair<const PathBuilder*, int>> landed;
  for (int i = 0; i < 5; ++i) {
    Npc& npc = Person({0, 0.05f, -40.0f - 2 * float(i)});
    ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), true));
    landed.emplace_back(npc.ThePath.get(), npc.WhichWaypoint);
  }
  // Sorting puts equal pairs of path and index side by side, which std::unique needs to find them.
  // It returns the end only if all five pairs differ, and with 3 + 2 = 5 waypoints in total that
  // means each one was used exactly once.
  std::sort(landed.begin(), landed.end());
  EXPECT_EQ(std::unique(landed.begin(), landed.end()), landed.end());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(Placement, ThePathIsTheNearestCentreWithinAHundredMetresButNeverTheOneUsedLast) {
  struct Case {
    std::vector<float> centres;
    int previous;
    int chosen;
  };
  // With centres at 150, 20 and 40, the nearest is index 1; if that was used last, the choice
  // moves to index 2 at 40 m. Equal centres at 30 and 30 go to the earlier index unless it was the
  // last one used. The single-path case is the exception: a lone pedestrian path is taken again.
  for (const auto& [centres, previous, chosen] :
       {Case{{150, 20, 40}, 1, 2}, Case{{150, 20, 40}, 2, 1}, Case{{100, 120, 100}, 1, 0}, Case{{30, 30, 50}, 2, 0},
        Case{{30, 30, 50}, 0, 1}, Case{{20}, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "previous " << previous);
    SetUp();
    std::vector<PathBuilder*> paths;
    // Each path has one waypoint, at x = 12 and z = -2, -4 or -6, so between about 12.2 and 13.4 m
    // from the player. All are inside the unforced range, so the placement succeeds on whichever
    // path is chosen and only the centres decide the outcome.
    for (size_t i = 0; i < centres.size(); ++i)
      paths.push_back(&Path(PathBuilder::Type::Npc, {{12, 0.05f, -2.0f * float(i + 1)}}, {centres[i], 0, 0}));
    man().PrevRelocateNpc = previous;
    Npc& npc = Person();
    ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), false));
    EXPECT_EQ(npc.ThePath.get(), paths[size_t(chosen)]);
    EXPECT_EQ(man().PrevRelocateNpc, chosen);
  }
}

TEST_F(Placement, SuccessivePlacementsAlternateBetweenTheTwoNearestPaths) {
  PathBuilder& near = PathAt(PathBuilder::Type::Npc, {11, 12, 13, 14}, {20, 0, 0});
  PathBuilder& next = Path(PathBuilder::Type::Npc, {{0, 0.05f, 11}, {0, 0.05f, 12}, {0, 0.05f, 13}}, {0, 0, 25});
  Path(PathBuilder::Type::Npc, {{-30, 0.05f, 0}}, {-30, 0, 0});
  // Starting as if index 2 had been used last leaves the centres at 20 and 25 m as the two
  // nearest. Each placement rules out its own path for the next request, so the third path, at 30
  // m, is never reached. Both nearer paths have enough waypoints in range for two people each.
  man().PrevRelocateNpc = 2;
  std::vector<const PathBuilder*> used;
  for (int i = 0; i < 4; ++i) {
    Npc& npc = Person({0, 0.05f, -40.0f - 2 * float(i)});
    ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), false));
    used.push_back(npc.ThePath.get());
  }
  EXPECT_EQ(used, (std::vector<const PathBuilder*>{&near, &next, &near, &next}));
}

TEST_F(Placement, AWaypointIsFreeAgainOnceItsOccupantHasLeftItByMoreThanFiveMetresOrIsGone) {
  struct Case {
    const char* occupant;
    bool freed;
  };
  // The destroyed case steps the world, so it comes first: later, people left over from the other
  // cases would walk up to ask for a place themselves.
  for (auto [occupant, freed] : {Case{"destroyed", true}, Case{"6 m away", true}, Case{"4 m away", false}}) {
    SCOPED_TRACE(occupant);
    SetUp();
    PathBuilder& path = PathAt(PathBuilder::Type::Npc, {12});
    // The waypoint is at z = 0 and the occupant is offset only in z, so the two living occupants
    // stand exactly 4 m and 6 m away, on either side of the 5 m limit.
    SceneObject& someone = w.Create("someone", {12, 0.05f, std::string(occupant) == "4 m away" ? 4.0f : 6.0f});
    Marker(path, 0).TheUser = Ref<Node>(&someone.node());
    if (std::string(occupant) == "destroyed") {
      w.scene().Destroy(someone);
      // In play an object is destroyed at the end of the frame, so without this step the occupant
      // would still exist when the manager asks.
      w.Step();
    }
    Npc& npc = Person();
    EXPECT_EQ(man().RelocateNPC(Ref<Node>(&npc.node()), false), freed);
    EXPECT_EQ(Marker(path, 0).TheUser.get(), freed ? &npc.node() : &someone.node());
  }
}

TEST_F(Placement, AnOccupantFoundStillThereIsLetGoTheFirstAskAfterItOrItsWaypointMovesOff) {
  struct Case {
    const char* what;
    void (*change)(SceneObject& occupant, SceneObject& waypoint, SceneObject& other, WayPoint& marker);
  };
  // Each change makes the gap exceed 5 m in a different way: the occupant moves to 6 m, the
  // waypoint shifts to z = -2.5 so that the occupant at z = 4 is 6.5 m off, or the user is swapped
  // for someone 9 m away. The shifted waypoint is still about 12.3 m from the player, so it
  // remains a valid choice.
  for (const Case& c : {Case{"the occupant walks on", [](SceneObject& o, SceneObject&, SceneObject&, WayPoint&) {
                          o.node().SetPosition({12, 0.05f, 6});
                        }},
                        Case{"the waypoint is moved", [](SceneObject&, SceneObject& p, SceneObject&, WayPoint&) {
                          p.node().SetPosition({12, 0.05f, -2.5f});
                        }},
                        Case{"someone far off is put down as its occupant", [](SceneObject&, SceneObject&, SceneObject& far, WayPoint& m) {
                          m.TheUser = Ref<Node>(&far.node());
                        }}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    PathBuilder& path = PathAt(PathBuilder::Type::Npc, {12});
    SceneObject& someone = w.Create("someone", {12, 0.05f, 4});
    SceneObject& farOff = w.Create("far off", {12, 0.05f, 9});
    Marker(path, 0).TheUser = Ref<Node>(&someone.node());
    Npc& npc = Person();
    EXPECT_FALSE(man().RelocateNPC(Ref<Node>(&npc.node()), false));
    // The second refusal shows the answer is stable while nothing moves. The world is not stepped
    // between the change and the last request, so a remembered occupant has to be checked against
    // current positions and the current user.
    EXPECT_FALSE(man().RelocateNPC(Ref<Node>(&npc.node()), false)) << "asked again, nothing moved";
    c.change(someone, *path.WaypointObjs[0], farOff, Marker(path, 0));
    EXPECT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), false));
    EXPECT_EQ(Marker(path, 0).TheUser.get(), &npc.node());
  }
}

TEST_F(Placement, AboutHalfThePeoplePlacedWalkBackwardsAndNoPlacementTurnsThemRound) {
  PathAt(PathBuilder::Type::Npc, {20});
  int backwards = 0;
  const int people = 200;
  std::vector<Npc*> placed;
  for (int i = 0; i < people; ++i) {
    Npc& npc = Person();
    // The path has a single waypoint, so it is released before each placement to keep it free. The
    // requests are forced because the waypoint is 20 m away, outside the unforced range for
    // people.
    Marker(*man().NpcPaths[0], 0).TheUser.Reset();
    ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc.node()), true));
    backwards += npc.IsReversePath;
    placed.push_back(&npc);
  }
  // The direction is random, so only a band is checked: more than 80 and fewer than 120 of the 200
  // people.
  EXPECT_GT(backwards, people * 2 / 5);
  EXPECT_LT(backwards, people * 3 / 5);
  // Placed again and again, those that walk backwards keep doing so.
  for (Npc* npc : placed) {
    const bool was = npc->IsReversePath;
    for (int again = 0; again < 4; ++again) {
      Marker(*man().NpcPaths[0], 0).TheUser.Reset();
      ASSERT_TRUE(man().RelocateNPC(Ref<Node>(&npc->node()), true));
    }
    // Only those already walking backwards are checked. Whether a later placement may turn a
    // forward walker is left open here.
    if (was) {
      EXPECT_TRUE(npc->IsReversePath);
    }
  }
}

// --- vehicles ------------------------------------------------------------------------------------

TEST_F(Placement, CheckObstacleIsDecidedByTheFirstRayThatHitsAnything) {
  struct Case {
    const char* scene;
    bool expected;
  };
  // Rays go +z, −z, +x, −x, +y from the probe, at most 10 m each.
  int round = 0;
  // A hit on a body means true, and a hit on something without one, such as the bare wall, means
  // false. Either way the first hit ends the search: with a wall to the north, the car to the
  // south is not considered. A ray that hits nothing passes the decision to the next, which is how
  // a car only to the east or only above is found.
  for (auto [scene, expected] : {Case{"nothing", false}, Case{"wall north, car south", false},
                                 Case{"car north, wall south", true}, Case{"car east only", true},
                                 Case{"car 11 m north", false}, Case{"car above", true}}) {
    SCOPED_TRACE(scene);
    // Over the water, away from the block, a new place for every case.
    const Vec3 here{100 + 40 * float(round++), 1, 100};
    SceneObject& at = w.Create("probe", here);
    const std::string s = scene;
    const auto wall = [&](Vec3 offset) { w.Create("wall", here + offset).AddComponent<BoxShape>().size = {4, 4, 0.5f}; };
    const auto car = [&](Vec3 offset) { Body(here + offset); };
    if (s == "wall north, car south") wall({0, 0, 4}), car({0, 0, -5});
    if (s == "car north, wall south") car({0, 0, 5}), wall({0, 0, -4});
    if (s == "car east only") car({5, 0, 0});
    // The centre is at 13 m and the body reaches 2 m towards the probe, so its near face is at 11
    // m, just past the end of the ray.
    if (s == "car 11 m north") car({0, 0, 13});
    if (s == "car above") car({0, 4, 0});
    w.Step();
    EXPECT_EQ(man().CheckObstacle(Ref<Node>(&at.node())), expected);
  }
}

// The probe's answer is remembered on the waypoint, and whatever a ray could see change since makes
// it probe again: a step, a character moving between the waypoint and the car, a layer, a parent.
TEST_F(Placement, ARememberedObstacleProbeAnswersAsAFreshOneAfterEveryKindOfChange) {
  PathBuilder& road = PathAt(PathBuilder::Type::vehicles, {60});
  SceneObject& point = *road.WaypointObjs[0];
  const Vec3 at = point.node().position();
  SceneObject& car = Body(at + Vec3(0, 0, 5));
  SceneObject& walker = w.Create("walker", at + Vec3(3, 0.8f, 2));
  walker.AddComponent<CapsuleController>();
  // This body has no shape, so rays pass through it although it stands where the car does. It
  // matters only in the last case, when the bodiless box is made its child.
  SceneObject& holder = w.Create("holder", at + Vec3(0, 0, 5));
  holder.AddComponent<PhysicsBody>().isKinematic = true;
  w.Step();
  struct Case {
    const char* change;
    std::function<void()> make;
    bool expected;
  };
  // The cases are cumulative: each starts from the state the previous one left, so their order
  // cannot be changed. A moved body is still seen at its old place until the world is stepped, so
  // the third case stays true and only the step turns it false. The walker's move, the layer
  // changes and the new parent count at once, without a step.
  const Case cases[] = {
      {"a car north", [] {}, true},
      {"nothing since", [] {}, true},
      {"the car moved away, not yet stepped", [&] { car.node().SetPosition(at + Vec3(0, 0, 30)); }, true},
      {"stepped", [&] { w.Step(); }, false},
      {"the car back", [&] { car.node().SetPosition(at + Vec3(0, 0, 5)), w.Step(); }, true},
      {"a person walked in between", [&] { walker.GetComponent<CapsuleController>()->Move({-3, 0, 0}); }, false},
      {"the person gone again", [&] { walker.GetComponent<CapsuleController>()->Move({3, 0, 0}); }, true},
      {"the car's layer ignored by rays", [&] { car.SetLayer(kIgnoreRaycastLayer); }, false},
      {"its layer back", [&] { car.SetLayer(0); }, true},
      {"the car switched off, a box with no body north", [&] {
         car.SetActive(false);
         w.Create("box", at + Vec3(0, 0, 5)).AddComponent<BoxShape>().size = {1.8f, 1.4f, 4};
       }, false},
      {"the box put under a body", [&] { w.scene().FindAll<BoxShape>().back()->node().SetParent(&holder.node()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    // The same waypoint is asked through both calls, the probe by node and the remembered answer
    // by marker, and both must agree after each change. An answer kept too long would fail only
    // the second check.
    EXPECT_EQ(man().CheckObstacle(Ref<Node>(&point.node())), c.expected);
    EXPECT_EQ(man().ObstacleAt(Required(point.GetComponent<WayPoint>())), c.expected);
  }
}

TEST_F(Placement, AnUnforcedVehicleNeedsAFreeWaypointBeyondFifteenMetresWhoseProbeMeetsABody) {
  // Waypoints at 20 and 40 m; a parked car beside the one at 40 m only.
  PathBuilder& road = PathAt(PathBuilder::Type::vehicles, {20, 40}, {30, 0, 0});
  PathAt(PathBuilder::Type::vehicles, {-20}, {-20, 0, 0});  // the other path, so this one can be chosen
  man().PrevRelocate = 1;
  // The car is 4 m north of the waypoint at 40 m, where that waypoint's first ray meets it. It is
  // beyond the reach of the rays from the waypoint at 20 m, so the nearer waypoint is passed over
  // because its probe finds nothing.
  Body({40, 0.7f, 4});
  w.Step();
  Vehicle& car = Car();
  EXPECT_TRUE(man().RelocateVehicle(Ref<Node>(&car.node()), false));
  EXPECT_EQ(car.WhichWaypoint, 1);
  EXPECT_EQ(car.ThePath.get(), &road);
  EXPECT_EQ(Marker(road, 1).TheUser.get(), &car.node());
  EXPECT_EQ(man().PrevRelocate, 0);

  // With no body beside any free waypoint, no unforced placement is accepted.
  Vehicle& another = Car({60, 0, -40});
  // Resetting this keeps the road eligible, so the refusal that follows comes from its waypoints:
  // the one at 40 m is now taken by the first car, and the one at 20 m still has no body beside
  // it.
  man().PrevRelocate = 1;
  const Vec3 before = another.node().position();
  EXPECT_FALSE(man().RelocateVehicle(Ref<Node>(&another.node()), false));
  EXPECT_EQ(another.node().position(), before);
  EXPECT_FALSE(another.ThePath);
}

TEST_F(Placement, AnUnforcedVehicleTakesTheNearestFreeWaypointWhoseProbePassesTheEarlierOnATie) {
  struct Point {
    Vec3 offset;  // from the player
    bool body;    // a parked car 4 m to its north, which its first ray meets
    bool taken;
  };
  struct Case {
    const char* what;
    std::vector<Point> points;
    int chosen;  // -1: none
  };
  // In the first case 15 m is on the bound and 20 m has no body, so index 3 at 30 m beats the 50 m
  // point listed before it. In the tie, the -25 m point fails its probe and the first of the two
  // at 30 m wins. With the 30 m point taken, 60 m is preferred to 70 m.
  const Case cases[] = {
      {"the nearer ones fail the probe or are on the bound",
       {{{50, 0, 0}, true, false}, {{15, 0, 0}, true, false}, {{20, 0, 0}, false, false}, {{30, 0, 0}, true, false}}, 3},
      {"equally far, the earlier", {{{-25, 0, 0}, false, false}, {{0, 0, -30}, true, false}, {{30, 0, 0}, true, false}}, 1},
      {"the nearest passing one taken", {{{30, 0, 0}, true, true}, {{60, 0, 0}, true, false}, {{-70, 0, 0}, true, false}}, 1},
      {"beyond the farthest reach", {{{1000, 0, 0}, true, false}, {{-999, 0, 0}, false, false}}, -1},
      {"none passes", {{{20, 0, 0}, false, false}, {{40, 0, 0}, false, false}}, -1},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Over the water, away from the block and from every other case.
    const Vec3 here{300 + 3000 * float(round++), 0.05f, 300};
    // SetUp is not repeated in this loop, so the previous case's paths have to be dropped here.
    // Otherwise they would keep their places in the list and the new road would not be index 0.
    man().VehPaths.clear();
    std::vector<Vec3> points;
    for (const Point& p : c.points) points.push_back(here + p.offset);
    PathBuilder& road = Path(PathBuilder::Type::vehicles, points, here);
    Path(PathBuilder::Type::vehicles, {here + Vec3(0, 0, 500)}, here + Vec3(0, 0, 500));  // never near
    for (size_t i = 0; i < c.points.size(); ++i) {
      if (c.points[i].body) Body(points[i] + Vec3(0, 0.7f, 4));
      if (c.points[i].taken) Occupy(road, int(i));
    }
    w.Step();
    // Distances are measured from the player, who therefore has to stand at this case's centre
    // before the request.
    w.player().node().SetPosition(here);
    man().PrevRelocate = 1;
    Vehicle& car = Car(here + Vec3(0, 0, -300));
    const bool placed = man().RelocateVehicle(Ref<Node>(&car.node()), false);
    EXPECT_EQ(placed, c.chosen >= 0);
    if (placed) {
      EXPECT_EQ(car.ThePath.get(), &road);
      EXPECT_EQ(car.WhichWaypoint, c.chosen);
    }
    w.scene().Destroy(car.object());
  }
}

TEST_F(Placement, WithOneVehiclePathUnforcedPlacementsFailOnceItWasUsedAndForcedOnesStillTakeIt) {
  PathBuilder& road = PathAt(PathBuilder::Type::vehicles, {20, 30, 40, 50}, {30, 0, 0});
  // Each waypoint gets a body to its north, so none can fail for lack of one. The second car's
  // refusal then comes only from the path having been used last. Unlike a lone pedestrian path, a
  // lone vehicle path is not reused by an unforced request.
  for (float x : {20.0f, 30.0f, 40.0f, 50.0f}) Body({x, 0.7f, 5});
  w.Step();
  Vehicle& first = Car();
  man().PrevRelocate = 1;  // as if another path had been used last
  ASSERT_TRUE(man().RelocateVehicle(Ref<Node>(&first.node()), false));
  Vehicle& second = Car({60, 0, -40});
  EXPECT_FALSE(man().RelocateVehicle(Ref<Node>(&second.node()), false));
  EXPECT_TRUE(man().RelocateVehicle(Ref<Node>(&second.node()), true));
  EXPECT_EQ(second.ThePath.get(), &road);
  EXPECT_EQ(second.WhichWaypoint, 3);  // forced: the last free waypoint
}

TEST_F(Placement, AVehicleWithNowhereToGoIsNotMadeUntilAWaypointFreesAndThatIsLoggedOnce) {
  PathBuilder& lane = PathAt(PathBuilder::Type::vehicles, {-20}, {-20, 0, 0});
  PathBuilder& road = PathAt(PathBuilder::Type::vehicles, {20, 30}, {25, 0, 0});  // the one chosen
  PathAt(PathBuilder::Type::Npc, {20});
  for (int i : {0, 1}) Occupy(road, i);
  man().MaxVehs = 1;
  w.Step();
  EXPECT_EQ(Count(w).traffic, 1);  // the chosen path is full: the other one took it
  EXPECT_EQ(Marker(lane, 0).TheUser->object().GetComponent<Vehicle>() != nullptr, true);
  man().MaxVehs = 2;
  // Several frames are run so that the manager fails repeatedly. The vehicle count must stay at 1
  // throughout, and the warning must still have been logged once and not once per frame.
  w.Step(3);
  EXPECT_EQ(Count(w).traffic, 1);  // nowhere left: not made, and the frame goes on
  const auto warned = [&] {
    int n = 0;
    for (const LogLine& line : w.engine().log().Lines()) n += line.text.find("PathMan") != std::string::npos;
    return n;
  };
  EXPECT_EQ(warned(), 1);
  // Freeing one waypoint is enough for the next frame's top-up to make the missing vehicle, so
  // earlier failures do not stop the manager from trying again.
  Marker(road, 1).TheUser.Reset();
  w.Step();
  EXPECT_EQ(Count(w).traffic, 2);
  EXPECT_EQ(warned(), 1);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

// --- the scene it needs --------------------------------------------------------------------------

TEST(PopulationScene, AManagerWithoutAPedestrianPathOrAVehiclePathWithWaypointsIsRefusedAtLoad) {
  // The path fragments are appended inside the objects array after the manager, so each one begins
  // with its own comma. An empty string leaves the manager alone and the document still valid.
  const auto scene = [](const char* paths) {
    return std::string(R"({"objects": [{"id": "man", "components": [{"type": "PathMan"}]})") + paths + "]}";
  };
  const char* walk = R"(, {"id": "walk", "parent": "man", "components": [{"type": "PathBuilder", "WhichType": "Npc", "WaypointObjs": ["w0"]}]},
    {"id": "w0", "parent": "walk", "position": [1, 0, 0]})";
  const char* road = R"(, {"id": "road", "parent": "man", "components": [{"type": "PathBuilder", "WhichType": "vehicles", "WaypointObjs": ["r0"]}]},
    {"id": "r0", "parent": "road", "position": [5, 0, 0]})";
  const char* emptyRoad = R"(, {"id": "road", "parent": "man", "components": [{"type": "PathBuilder", "WhichType": "vehicles"}]})";
  // This road has a waypoint but no parent. It is refused just like the empty one, because only
  // paths below the manager in the hierarchy count.
  const char* roadElsewhere = R"(, {"id": "road", "components": [{"type": "PathBuilder", "WhichType": "vehicles", "WaypointObjs": ["r0"]}]},
    {"id": "r0", "parent": "road", "position": [5, 0, 0]})";
  struct Case {
    std::string paths;
    const char* missing;  // null: accepted
  };
  for (const auto& [paths, missing] :
       {Case{std::string(walk) + road, nullptr}, Case{walk, "no vehicle path"}, Case{road, "no pedestrian path"},
        Case{"", "neither"}, Case{std::string(walk) + emptyRoad, "no vehicle path"},
        Case{std::string(walk) + roadElsewhere, "no vehicle path"}}) {
    SCOPED_TRACE(paths);
    // Each case loads into a new world, so the final object count of zero shows that a refused
    // load removed everything it had created.
    TestWorld w;
    if (!missing) {
      EXPECT_NO_THROW(w.Load(scene(paths.c_str()), "streets.json"));
      continue;
    }
    // The exception is caught by hand because its text matters too: it must name both the scene
    // file and the kind of path that is missing.
    try {
      w.Load(scene(paths.c_str()), "streets.json");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("streets.json"), std::string::npos) << what;
      EXPECT_NE(what.find(missing), std::string::npos) << what;
    }
    EXPECT_EQ(w.scene().objectCount(), 0u);  // nothing of it is left behind
  }
}

}  // namespace
}  // namespace pq::test
