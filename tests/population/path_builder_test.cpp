// Waypoint paths: the designer's editing commands, the editing-time pass and what play begins with.

#include <gtest/gtest.h>

#include "core/health.h"
#include "platform/physics/physics_support.h"
#include "population/path_builder.h"
#include "population/way_point.h"

namespace pq::test {
namespace {

class PathTest : public testing::Test {
 protected:
  PathBuilder& NewPath(PathBuilder::Type kind = PathBuilder::Type::Npc, Vec3 at = Vec3(0)) {
    PathBuilder& p = w.Create("Path", at).AddComponent<PathBuilder>();
    p.WhichType = kind;
    return p;
  }
  static Vec3 At(const PathBuilder& p, size_t i) { return p.WaypointObjs[i]->node().position(); }
  TestWorld w;
};

TEST_F(PathTest, AddedWaypointsAreNamedRaisedLayeredBoxedChildren) {
  PathBuilder& path = NewPath(PathBuilder::Type::Npc, {5, 0, 5});
  const Vec3 given[] = {{1, 0, 2}, {4, 1, 2}, {4, 0, -3}};
  for (const Vec3& p : given) path.AddWaypoint(p);
  ASSERT_EQ(path.WaypointObjs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SceneObject& point = *path.WaypointObjs[i];
    EXPECT_EQ(point.name(), "Point" + std::to_string(i));
    EXPECT_EQ(point.node().parent(), &path.node());
    EXPECT_LT(glm::distance(point.node().position(), given[i] + Vec3(0, 0.1f, 0)), 1e-5f);  // world, kept
    EXPECT_EQ(point.layer(), 6);
    EXPECT_NE(point.GetComponent<BoxShape>(), nullptr);
    EXPECT_EQ(point.GetComponent<WayPoint>(), nullptr);  // the next editing-time pass adds it
  }
}

TEST_F(PathTest, RemoveLastAndClearDestroyAtOnceAndNamesAreReused) {
  w.engine().SetEditing(true);
  PathBuilder& path = NewPath();
  for (float x : {0.f, 1.f, 2.f}) path.AddWaypoint({x, 0, 0});
  const Ref<SceneObject> third = path.WaypointObjs[2];
  path.RemoveLast();
  EXPECT_FALSE(third);  // gone now, not at the end of the frame
  EXPECT_EQ(path.WaypointObjs.size(), 2u);
  path.AddWaypoint({9, 0, 0});
  EXPECT_EQ(path.WaypointObjs.back()->name(), "Point2");

  const std::vector<Ref<SceneObject>> all = path.WaypointObjs;
  path.Clear();
  EXPECT_TRUE(path.WaypointObjs.empty());
  for (const auto& p : all) EXPECT_FALSE(p);
  EXPECT_EQ(path.node().childCount(), 0u);

  // An empty path takes both quietly.
  path.RemoveLast();
  path.Clear();
  EXPECT_TRUE(path.WaypointObjs.empty());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  EXPECT_TRUE(w.engine().log().Lines().empty());
}

TEST_F(PathTest, InPlayRemovedWaypointsLastUntilTheEndOfTheFrame) {
  PathBuilder& path = NewPath();
  for (float x : {0.f, 1.f, 2.f}) path.AddWaypoint({x, 0, 0});
  w.Step();
  const std::vector<Ref<SceneObject>> all = path.WaypointObjs;
  path.RemoveLast();
  EXPECT_EQ(path.WaypointObjs.size(), 2u);
  EXPECT_TRUE(all[2]);  // a caller further up may still be using it
  path.AddWaypoint({9, 0, 0});
  EXPECT_EQ(path.WaypointObjs.back()->name(), "Point2");
  path.Clear();
  EXPECT_TRUE(path.WaypointObjs.empty());
  for (const auto& p : all) EXPECT_TRUE(p);
  w.Step();
  for (const auto& p : all) EXPECT_FALSE(p);
}

// The scene binds a death to the path's Clear, and the one dying is a waypoint: its own call is on
// the stack while the listener runs, and must find its object still there (the sanitizer build
// sees any read of freed memory).
TEST_F(PathTest, AWaypointThatClearsItsOwnPathWhenItDiesOutlivesItsOwnCall) {
  PathBuilder& path = NewPath();
  for (float x : {0.f, 1.f}) path.AddWaypoint({x, 0, 0});
  w.Step();
  SceneObject& point = *path.WaypointObjs[0];
  Health& health = point.AddComponent<Health>();
  health._Death.AddListener(EventListener{Ref<Component>(&path), path.type().FindMethod("Clear"), {}});
  int died = 0;
  health.died.Add(&died, [&died](Ref<SceneObject>) { ++died; });
  const Ref<SceneObject> ref(&point);
  health.ChangeHealth(-1000, {});
  EXPECT_EQ(died, 1);  // the rest of the death ran on a live object
  EXPECT_TRUE(path.WaypointObjs.empty());
  EXPECT_TRUE(ref);
  w.Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(w.engine().failedCallCount(), 0);
}

TEST_F(PathTest, BuildingFlagFollowsTheCommands) {
  PathBuilder& path = NewPath();
  path.StartBuilding();
  EXPECT_TRUE(path.IsActiveBuilding);
  path.StopBuilding();
  EXPECT_FALSE(path.IsActiveBuilding);
}

TEST_F(PathTest, TheCentreIsTheMiddleOfTheBoundingBoxNotTheMean) {
  PathBuilder& path = NewPath();
  for (float x : {0.f, 1.f, 2.f, 10.f}) path.AddWaypoint({x, 3, -2});
  path.UpdateCenter();
  EXPECT_NEAR(path.TheCenter.x, 5, 1e-5f);
  EXPECT_NEAR(path.TheCenter.y, 3.1f, 1e-5f);
  EXPECT_NEAR(path.TheCenter.z, -2, 1e-5f);
  // Per axis, from whichever entries hold the extremes.
  path.WaypointObjs[1]->node().SetPosition({1, -7, 4});
  EXPECT_LT(glm::distance(PathBuilder::FindCenterOfTransforms(path.WaypointObjs), Vec3(5, -1.95f, 1)), 1e-5f);
  EXPECT_LT(glm::distance(PathBuilder::FindCenterOfTransforms({path.WaypointObjs[3]}), At(path, 3)), 1e-6f);
}

TEST_F(PathTest, AnEmptyPathKeepsItsCentre) {
  PathBuilder& path = NewPath();
  path.TheCenter = {7, 8, 9};
  path.UpdateCenter();
  path.UpdateColor();
  EXPECT_EQ(path.TheCenter, Vec3(7, 8, 9));
}

TEST_F(PathTest, TheEditingPassMarksTurnsCentresAndClosesTheLoop) {
  PathBuilder& path = NewPath();
  const Vec3 corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 2, 10}};
  for (const Vec3& c : corners) path.AddWaypoint(c);
  path.UpdateColor();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const SceneObject& point = *path.WaypointObjs[i];
    EXPECT_NE(point.GetComponent<WayPoint>(), nullptr);
    const Vec3 toNext = glm::normalize(At(path, (i + 1) % 4) - At(path, i));
    EXPECT_GT(glm::dot(point.node().forward(), toNext), 0.9999f);
  }
  EXPECT_LT(glm::distance(path.TheCenter, Vec3(5, 1.1f, 5)), 1e-5f);
  EXPECT_TRUE(path.IsConsistent());
  path.UpdateColor();  // a second pass adds no second marker
  size_t markers = 0;
  for (const auto& c : path.WaypointObjs[0]->components()) markers += c->type().IsA(TypeOf<WayPoint>());
  EXPECT_EQ(markers, 1u);
}

TEST_F(PathTest, TheDrawingShowsTheKindAndTheDirectionOfTravel) {
  for (auto kind : {PathBuilder::Type::Npc, PathBuilder::Type::vehicles}) {
    SCOPED_TRACE(int(kind));
    PathBuilder& path = NewPath(kind);
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(6, 0, 0), Vec3(6, 0, 6)}) path.AddWaypoint(p);
    path.UpdateColor();  // turns them; the next pass draws the arrows along the new facings
    w.engine().debugLines().Clear();
    path.UpdateColor();
    const auto& lines = w.engine().debugLines().lines();
    ASSERT_EQ(lines.size(), 9u);  // per waypoint: one loop segment, two arrow rays
    const Color loop = kind == PathBuilder::Type::vehicles ? Color{0, 0, 1, 1} : Color{1, 0, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
      const DebugLine& segment = lines[3 * i];
      EXPECT_EQ(segment.color, loop);
      EXPECT_LT(glm::distance(segment.from, At(path, i)), 1e-5f);
      EXPECT_LT(glm::distance(segment.to, At(path, (i + 1) % 3)), 1e-5f);  // the last joins the first
      const Vec3 forward = path.WaypointObjs[i]->node().forward();
      for (size_t r = 1; r <= 2; ++r) {
        const DebugLine& ray = lines[3 * i + r];
        EXPECT_EQ(ray.color, (Color{0, 1, 0, 1}));
        EXPECT_LT(glm::distance(ray.from, At(path, i)), 1e-5f);
        const Vec3 d = ray.to - ray.from;
        EXPECT_NEAR(glm::length(d), std::sqrt(2.0f), 1e-4f);     // not normalised
        EXPECT_NEAR(glm::dot(d, forward), -1, 1e-4f);             // pointing back: an arrowhead
      }
    }
    const std::vector<DebugLine> drawn = lines;
    w.Step();
    EXPECT_TRUE(w.engine().debugLines().lines().empty());  // gone at the end of the frame

    // The drawing alone, as a debug view in play asks for it: the same lines, nothing changed.
    path.TheCenter = Vec3(-1);
    path.DrawLoop();
    ASSERT_EQ(lines.size(), drawn.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].color, drawn[i].color);
      EXPECT_LT(glm::distance(lines[i].to, drawn[i].to), 1e-5f);
    }
    EXPECT_EQ(path.TheCenter, Vec3(-1));
    w.engine().debugLines().Clear();
  }
}

TEST_F(PathTest, InPlayTheTickSwitchesItselfOffAndThePathStaysAsItIs) {
  PathBuilder& path = NewPath();
  for (const Vec3& p : {Vec3(0, 0, 0), Vec3(5, 0, 1), Vec3(5, 0, 2)}) path.AddWaypoint(p);
  const std::vector<Ref<SceneObject>> before = path.WaypointObjs;
  w.Step();
  EXPECT_FALSE(path.enabled());
  w.Step(30);
  EXPECT_EQ(path.WaypointObjs, before);
  EXPECT_EQ(path.WaypointObjs[0]->GetComponent<WayPoint>(), nullptr);  // no pass ran
  EXPECT_TRUE(w.engine().debugLines().lines().empty());
}

TEST_F(PathTest, InEditingModeThePassRunsEveryFrame) {
  w.engine().SetEditing(true);
  PathBuilder& path = NewPath(PathBuilder::Type::vehicles);
  path.AddWaypoint({0, 0, 0});
  path.AddWaypoint({0, 0, 8});
  w.Step();
  EXPECT_TRUE(path.enabled());
  EXPECT_TRUE(path.IsConsistent());
  path.AddWaypoint({8, 0, 8});  // a designer's click
  w.Step();
  EXPECT_NE(path.WaypointObjs[2]->GetComponent<WayPoint>(), nullptr);
  EXPECT_LT(glm::distance(path.TheCenter, Vec3(4, 0.1f, 4)), 1e-5f);
  EXPECT_GT(glm::dot(path.WaypointObjs[2]->node().forward(), glm::normalize(Vec3(-8, 0, -8))), 0.9999f);
}

TEST_F(PathTest, APathPreparedWithoutTheEditorIsMadeReadyWhenItLoads) {
  // Positions only: no markers, no facings, no centre.
  w.Load(R"({"objects": [
    {"id": "path", "components": [{"type": "PathBuilder", "WhichType": "vehicles", "WaypointObjs": ["a", "b", "c"]}]},
    {"id": "a", "parent": "path", "position": [0, 0.1, 0], "layer": 6, "components": [{"type": "BoxShape"}]},
    {"id": "b", "parent": "path", "position": [20, 0.1, 0], "layer": 6, "components": [{"type": "BoxShape"}]},
    {"id": "c", "parent": "path", "position": [20, 0.1, 30], "layer": 6, "components": [{"type": "BoxShape"}]}
  ]})");
  PathBuilder& path = Required(w.scene().FindAll<PathBuilder>().front());
  EXPECT_TRUE(path.IsConsistent());
  EXPECT_LT(glm::distance(path.TheCenter, Vec3(10, 0.1f, 15)), 1e-5f);
  EXPECT_GT(glm::dot(path.WaypointObjs[2]->node().forward(), glm::normalize(Vec3(-20, 0, -30))), 0.9999f);
  EXPECT_EQ(w.scene().FindAll<WayPoint>().size(), 3u);
}

TEST_F(PathTest, WaypointBoxesStopNothingButAreSeenByTheSensorLayer) {
  NewPath().AddWaypoint({0, 0, 0});
  const PhysicsWorld& physics = w.engine().physics();
  EXPECT_TRUE(physics.LayersCollide(PathBuilder::kWaypointLayer, PathBuilder::kSensorLayer));
  for (int layer : {0, 6, 11})
    EXPECT_FALSE(physics.LayersCollide(PathBuilder::kWaypointLayer, layer)) << layer;

  // A walker goes straight through; the sensor's trigger reports the box.
  CapsuleController& walker = AddCharacter(w, "Walker", {-3, 1.1f, 0});
  SceneObject& sensor = AddSphere(w, "Sensor", {0, 0, 0}, 2);
  sensor.SetLayer(PathBuilder::kSensorLayer);
  sensor.GetComponent<SphereShape>()->isTrigger = true;
  auto& seen = sensor.AddComponent<PhysicsRecorder>();
  StepFixed(w);
  walker.Move({6, 0, 0});
  EXPECT_NEAR(walker.node().position().x, 3, 1e-3f);
  EXPECT_GE(seen.StaysOf("Point0"), 1);
}

}  // namespace
}  // namespace pq::test
