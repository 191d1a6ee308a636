// The block scene's first loop of play, through real physics: pick notes up by walking over them,
// deposit them at a cash machine, and face the nearest living target while firing.

#include <gtest/gtest.h>

#include "combat/auto_target_man.h"
#include "economy/stacking.h"
#include "platform/physics.h"
#include "population/path_builder.h"
#include "population/path_checker.h"
#include "population/way_point.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// Steers the player with the stick, straight to a spot on the ground, and stops there.
void WalkTo(GameWorld& w, Vec2 goal) {
  for (int frame = 0; frame < 20 * 60; ++frame) {
    const Vec3 at = w.player().node().position();
    const Vec2 d(goal.x - at.x, goal.y - at.z);
    if (glm::length(d) < 0.15f) break;
    const Vec2 dir = glm::normalize(d);
    w.input().SetGamepadStick(dir.x, dir.y);
    w.Step();
  }
  w.input().SetGamepadStick(0, 0);
  w.Step();
  const Vec3 at = w.player().node().position();
  ASSERT_LT(glm::length(Vec2(goal.x - at.x, goal.y - at.z)), 0.3f) << "stuck at " << at.x << ", " << at.z;
}

Stacking& StackOf(GameWorld& w) { return Required(w.player().object().GetComponentInChildren<Stacking>()); }
int Balance(GameWorld& w) { return w.engine().preferences().GetInt("TotalCash"); }

TEST(FirstLoop, PathsAreReadyAndTheSensorIsWiredWhenPlayBegins) {
  int npcPaths = 0, vehiclePaths = 0;
  GameWorld w([&](GameWorld& g) {
    for (PathBuilder* path : g.scene().FindAll<PathBuilder>()) {
      SCOPED_TRACE(path->object().name());
      (path->WhichType == PathBuilder::Type::vehicles ? vehiclePaths : npcPaths)++;
      EXPECT_FALSE(path->WaypointObjs.empty());
      EXPECT_TRUE(path->IsConsistent());  // markers, facings and the centre, before anything starts
      for (const auto& point : path->WaypointObjs) {
        EXPECT_EQ(point->layer(), PathBuilder::kWaypointLayer);
        EXPECT_NE(point->GetComponent<BoxShape>(), nullptr);
        EXPECT_NE(point->GetComponent<WayPoint>(), nullptr);
      }
    }
  });
  EXPECT_EQ(npcPaths, 4);  // the pavements
  EXPECT_EQ(vehiclePaths, 2);  // the two lanes of the road round the block
  const auto& sensor = Required(w.Find("PathChecker").GetComponent<PathChecker>());
  EXPECT_EQ(sensor.TargetMan, w.hub().autoTargetMan);
  EXPECT_EQ(sensor.object().layer(), PathBuilder::kSensorLayer);
}

TEST(FirstLoop, WalkingOverThreeNotesCarriesThemAndAMachineBanksThirty) {
  GameWorld w;
  w.Advance(1);  // the notes have settled and may be taken
  const int before = Balance(w);
  WalkTo(w, {3.5f, 6.5f});  // over two notes lying side by side
  WalkTo(w, {-4.5f, 7.5f});  // and a third
  EXPECT_EQ(StackOf(w).Stack.size(), 3u);
  for (const auto& note : StackOf(w).Stack) EXPECT_EQ(note->node().parent(), &StackOf(w).StackPos->node());

  WalkTo(w, {6, 10.8f});  // in front of the machine
  EXPECT_TRUE(StackOf(w).Stack.empty());
  EXPECT_LT(Balance(w), before + 30);  // the notes are still gliding in
  w.Advance(3);
  EXPECT_EQ(Balance(w), before + 30);
  // Waypoints the walk passed have pulled their path's centre along.
  EXPECT_FALSE(Required(w.Find("PathChecker").GetComponent<PathChecker>()).AvailablePosNpc.empty());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST(FirstLoop, WhileFiringThePlayerTurnsToTheNearestLivingTargetWithinFiveMetres) {
  GameWorld w(GameWorld::Unpopulated);
  SceneObject& dummy = w.Find("Dummy");
  AutoTargetMan& aim = *w.hub().autoTargetMan;
  WalkTo(w, {6.5f, -4});  // 5.5 m short of the dummy: offered, but out of reach
  w.Advance(0.2);
  EXPECT_FALSE(aim.ActiveTarget);
  WalkTo(w, {8, -4});
  w.Step(3);
  EXPECT_EQ(aim.ActiveTarget.get(), &dummy);

  w.input().Press(Key::Space);
  w.input().SetGamepadStick(0, -0.05f);  // a nudge the other way: firing still faces the target
  w.Advance(0.5);
  const Vec3 to = dummy.node().position() - w.player().node().position();
  EXPECT_GT(glm::dot(w.player().node().forward(), glm::normalize(Vec3(to.x, 0, to.z))), 0.99f);
  w.Advance(3);  // enough shots to bring it down
  w.input().Release(Key::Space);
  EXPECT_LE(Required(dummy.GetComponent<Health>())._Health, 0);
  EXPECT_FALSE(aim.ActiveTarget);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
