// The player's vicinity sensor: what it does with each kind of shape that stays in its trigger.
// The dispatch is driven by hand here, shape by shape; the end-to-end test drives it by physics.

#include <gtest/gtest.h>

#include "combat/auto_target_man.h"
#include "economy/atm.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "platform/physics.h"
#include "population/path_builder.h"
#include "population/path_checker.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

class SensorTest : public testing::Test {
 protected:
  void SetUp() override {
    w.Step();
    sensor.TargetMan = w.hub().autoTargetMan;
    here = sensor.node().position();
  }
  Stacking& stack() { return Required(w.player().object().GetComponentInChildren<Stacking>()); }
  std::vector<Ref<Node>>& offered() { return w.hub().autoTargetMan->targets; }
  void Stay(SceneObject& o) { sensor.OnTriggerStay(Required(o.GetComponentInChildren<CollisionShape>())); }

  SceneObject& Note(Vec3 offset) {
    SceneObject& n = w.scene().Instantiate(w.hub().CashPref, here + Vec3(0, 5, 0), kIdentityRotation);
    w.Step();
    Required(n.GetComponent<CashObj>()).SpawnedTimestamp -= 1;  // old enough to be taken
    n.node().SetPosition(here + offset);
    return n;
  }
  SceneObject& Damageable(Vec3 offset) {
    SceneObject& o = w.Create("Damageable", here + offset);
    o.AddComponent<Health>();
    o.AddComponent<BoxShape>();
    return o;
  }
  SceneObject& Machine(Vec3 offset) {
    SceneObject& m = w.Create("Machine", here + offset);
    SceneObject& slot = w.Create("Slot", m.node().position() + Vec3(0, 1.2f, 0.4f), &m.node());
    m.AddComponent<Atm>().CollectPos = Ref<Node>(&slot.node());
    m.AddComponent<BoxShape>();
    return m;
  }
  void Carry(int notes) {
    for (int i = 0; i < notes; ++i) ASSERT_TRUE(stack().AddStack(Ref<SceneObject>(&Note({0, 0, 0}))));
  }

  // The block scene's own sensor is off: only the calls made here reach this one.
  GameWorld w{[](GameWorld& g) { g.Find("PathChecker").SetActive(false); }};
  PathChecker& sensor = w.Create("Sensor").AddComponent<PathChecker>();
  Vec3 here{0};
};

TEST_F(SensorTest, FindsTheHubAndFollowsThePlayer) {
  EXPECT_EQ(sensor.TheMan.get(), &w.hub());
  w.player().node().SetPosition({4, 0.05f, 3});
  w.Step();
  EXPECT_LT(glm::distance(sensor.node().position(), w.player().node().position()), 1e-5f);
}

TEST_F(SensorTest, NotesWithinTwoMetresHorizontallyGoToTheStack) {
  struct Case {
    Vec3 offset;
    bool taken;
  };
  for (auto [offset, taken] : {Case{{1.9f, 3, 0}, true}, Case{{0, -1, -1.9f}, true}, Case{{2, 0, 0}, false},
                               Case{{1.5f, 0, 1.5f}, false}}) {
    SCOPED_TRACE(testing::Message() << offset.x << ", " << offset.y << ", " << offset.z);
    const size_t before = stack().Stack.size();
    SceneObject& note = Note(offset);
    Stay(note);
    EXPECT_EQ(stack().Stack.size(), before + (taken ? 1 : 0));
  }
  EXPECT_TRUE(offered().empty());
}

TEST_F(SensorTest, DamageableThingsWithinTenMetresAreOfferedAsTargets) {
  struct Case {
    Vec3 offset;
    bool offered;
  };
  for (auto [offset, isOffered] : {Case{{9.9f, 0, 0}, true}, Case{{0, 6, 7.9f}, true}, Case{{10, 0, 0}, false},
                                   Case{{0, 8, 6.01f}, false}}) {
    SCOPED_TRACE(testing::Message() << offset.x << ", " << offset.y << ", " << offset.z);
    offered().clear();
    SceneObject& thing = Damageable(offset);
    Stay(thing);
    EXPECT_EQ(offered().size(), isOffered ? 1u : 0u);
    Stay(thing);  // every step while it stays; the auto-targeting keeps it once
    EXPECT_EQ(offered().size(), isOffered ? 1u : 0u);
  }
}

TEST_F(SensorTest, TheOfferIsTheNodeThatCarriesTheHealth) {
  SceneObject& body = Damageable({3, 0, 0});
  SceneObject& part = w.Create("Part", body.node().position() + Vec3(0, 1, 0), &body.node());
  part.AddComponent<SphereShape>();
  sensor.OnTriggerStay(Required(part.GetComponent<SphereShape>()));
  EXPECT_EQ(offered(), std::vector<Ref<Node>>{Ref<Node>(&body.node())});
}

TEST_F(SensorTest, ThePlayerIsNeverOffered) {
  sensor.OnTriggerStay(*w.player().controller);
  EXPECT_TRUE(offered().empty());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(SensorTest, AMachineWithinTwoMetresTakesOneNotePerCall) {
  Carry(3);
  SceneObject& far = Machine({0, 0, 2});
  Stay(far);
  EXPECT_EQ(stack().Stack.size(), 3u);
  SceneObject& machine = Machine({1.5f, 1, 0});
  const Ref<SceneObject> top = stack().Stack.back();
  Stay(machine);
  ASSERT_EQ(stack().Stack.size(), 2u);
  EXPECT_EQ(top->node().parent(), nullptr);  // on its way into the slot
  const Vec3 slot = Required(machine.GetComponent<Atm>()).CollectPos->position();
  EXPECT_LT(glm::distance(Required(top->GetComponent<CashObj>()).collectPos, slot), 1e-5f);
  Stay(machine);
  Stay(machine);
  Stay(machine);  // an empty stack: nothing more to take
  EXPECT_TRUE(stack().Stack.empty());
  const int before = w.engine().preferences().GetInt("TotalCash");
  w.Advance(3);
  EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), before + 30);  // deposits, not payments
}

TEST_F(SensorTest, TheFirstKindFoundDecidesEvenWhenItsTestFails) {
  // A note 3 m away that can also be hurt: the note check decides, fails, and nothing is offered.
  SceneObject& note = Note({3, 0, 0});
  note.AddComponent<Health>();
  Stay(note);
  EXPECT_TRUE(offered().empty());
  EXPECT_TRUE(stack().Stack.empty());

  // A damageable machine at 1 m: it is a target, and takes no deposit.
  Carry(1);
  SceneObject& machine = Machine({1, 0, 0});
  machine.AddComponent<Health>();
  Stay(machine);
  EXPECT_EQ(offered().size(), 1u);
  EXPECT_EQ(stack().Stack.size(), 1u);

  // A waypoint is a waypoint, whatever else it carries.
  offered().clear();
  PathBuilder& path = w.Create("Path").AddComponent<PathBuilder>();
  path.AddWaypoint(here);
  path.WaypointObjs[0]->AddComponent<Health>();
  Stay(*path.WaypointObjs[0]);
  EXPECT_TRUE(offered().empty());
  EXPECT_EQ(sensor.AvailablePosNpc.size(), 1u);
}

class SensorPathTest : public SensorTest {
 protected:
  // Waypoints along +x from a spot away from the block, at these distances from its start.
  PathBuilder& Path(PathBuilder::Type kind, std::initializer_list<float> xs) {
    PathBuilder& p = w.Create("Path").AddComponent<PathBuilder>();
    p.WhichType = kind;
    for (float x : xs) p.AddWaypoint(kStart + Vec3(x, 0, 0));
    p.UpdateColor();
    return p;
  }
  static Node& Point(PathBuilder& p, size_t i) { return p.WaypointObjs[i]->node(); }
  // The sensor stands on the waypoint as the player walks past it.
  void Pass(PathBuilder& p, size_t i) {
    sensor.node().SetPosition(Point(p, i).position());
    Stay(*p.WaypointObjs[i]);
  }
  static constexpr Vec3 kStart{-100, 0, 40};
  static constexpr Vec3 kSentinel{1, 2, 3};
};

TEST_F(SensorPathTest, ANewWaypointMovesItsPathsCentreToTheStretchWithinFiftyMetres) {
  PathBuilder& path = Path(PathBuilder::Type::Npc, {0, 30, 60, 100, 110, 200});
  Pass(path, 2);
  EXPECT_EQ(sensor.AvailablePosNpc, std::vector<Ref<Node>>{Ref<Node>(&Point(path, 2))});
  EXPECT_TRUE(sensor.AvailablePos.empty());
  // 30 and 100 are within 50 m of 60; 110 is exactly 50 m away and 0 and 200 farther.
  EXPECT_LT(glm::distance(path.TheCenter, kStart + Vec3(65, 0.1f, 0)), 1e-4f);

  path.TheCenter = kSentinel;
  Pass(path, 2);  // known: the centre stays
  EXPECT_EQ(path.TheCenter, kSentinel);
  EXPECT_EQ(sensor.AvailablePosNpc.size(), 1u);
}

TEST_F(SensorPathTest, VehiclePathsKeepTheirOwnListAndPruneOnlyIt) {
  PathBuilder& walk = Path(PathBuilder::Type::Npc, {0});
  PathBuilder& road = Path(PathBuilder::Type::vehicles, {100, 120});
  Pass(walk, 0);
  Pass(road, 0);
  Pass(road, 1);  // the walk's waypoint is 120 m behind, but only its own kind prunes its list
  EXPECT_EQ(sensor.AvailablePosNpc.size(), 1u);
  EXPECT_EQ(sensor.AvailablePos,
            (std::vector<Ref<Node>>{Ref<Node>(&Point(road, 0)), Ref<Node>(&Point(road, 1))}));  // 20 m apart
  EXPECT_LT(glm::distance(road.TheCenter, kStart + Vec3(110, 0.1f, 0)), 1e-4f);
}

TEST_F(SensorPathTest, AWaypointLeftMoreThanTwentyFiveMetresBehindIsNewAgain) {
  PathBuilder& path = Path(PathBuilder::Type::Npc, {0, 10, 25, 60, 200});
  Pass(path, 0);
  Pass(path, 1);
  Pass(path, 2);  // the first is exactly 25 m behind: kept
  EXPECT_EQ(sensor.AvailablePosNpc.size(), 3u);
  Pass(path, 3);  // 60, 50 and 35 m behind: all three go in this one pass
  EXPECT_EQ(sensor.AvailablePosNpc, std::vector<Ref<Node>>{Ref<Node>(&Point(path, 3))});

  path.TheCenter = kSentinel;
  Pass(path, 0);  // back at the start: new again, so the centre moves
  EXPECT_LT(glm::distance(path.TheCenter, kStart + Vec3(12.5f, 0.1f, 0)), 1e-4f);
  EXPECT_EQ(sensor.AvailablePosNpc, std::vector<Ref<Node>>{Ref<Node>(&Point(path, 0))});
}

TEST_F(SensorPathTest, DestroyedWaypointsLeaveTheList) {
  PathBuilder& path = Path(PathBuilder::Type::Npc, {0, 5});
  Pass(path, 0);
  Pass(path, 1);
  path.RemoveLast();
  w.Step();  // in play the waypoint is destroyed at the end of the frame
  Pass(path, 0);
  EXPECT_EQ(sensor.AvailablePosNpc, std::vector<Ref<Node>>{Ref<Node>(&Point(path, 0))});
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
