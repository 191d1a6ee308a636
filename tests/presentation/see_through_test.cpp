#include <functional>

#include <gtest/gtest.h>

#include "core/character.h"
#include "platform/physics.h"
#include "platform/view/camera.h"
#include "platform/view/renderer.h"
#include "presentation/see_through_obstacles.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

MaterialRef Named(const std::string& name, bool transparent = false) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->transparent = transparent;
  return m;
}

// A camera 20 m up the z axis from the watched point, which hangs on a "player" at the origin, and
// walls across the line between them.
struct Sight {
  Sight() {
    SceneObject& cam = w.Create("camera", {0, 1, 20});
    camera = &cam.AddComponent<Camera>();
    player = &w.Create("player", {0, 0, 0});
    SceneObject& eye = w.Create("sensor", {0, 1, 0});
    eye.node().SetParent(&player->node());
    sensor = &eye.AddComponent<SeeThroughObstacles>();
    sensor->TheCam = Ref<Camera>(camera);
    sensor->SeeThroughMat = Named("see-through", true);
  }
  // A wall 4 m wide across the line; `shape`: with a collision box as well as its drawing.
  Renderer& Wall(const char* name, float z, int materials = 3, bool shape = true, SceneObject* parent = nullptr) {
    SceneObject& o = w.Create(name, {0, 1, z});
    if (parent) o.node().SetParent(&parent->node());
    if (shape) o.AddComponent<BoxShape>().size = Vec3(4, 4, 0.2f);
    Renderer& r = o.AddComponent<Renderer>();
    r.size = Vec3(4, 4, 0.2f);
    std::vector<MaterialRef> own;
    for (int i = 0; i < materials; ++i) own.push_back(Named(std::string(name) + std::to_string(i)));
    r.SetMaterials(own);
    return r;
  }
  static std::vector<std::string> Names(const Renderer& r) {
    std::vector<std::string> out;
    for (const auto& m : r.materials()) out.push_back(m->name);
    return out;
  }
  static bool Faded(const Renderer& r) { return Names(r)[0] == "see-through"; }
  TestWorld w;
  Camera* camera = nullptr;
  SceneObject* player = nullptr;
  SeeThroughObstacles* sensor = nullptr;
};

class SeeThroughTest : public testing::Test, protected Sight {};

TEST_F(SeeThroughTest, ABlockingObjectWearsTheSeeThroughMaterialUntilTheViewIsClear) {
  Renderer& wall = Wall("A", 5);
  w.Step(3);
  EXPECT_EQ(Names(wall), (std::vector<std::string>{"see-through", "see-through", "see-through"}));
  wall.object().node().SetPosition({12, 1, 5});
  w.Step(3);
  EXPECT_EQ(Names(wall), (std::vector<std::string>{"A0", "A1", "A2"}));  // its own, in order
}

TEST_F(SeeThroughTest, EverythingOnTheLineFadesHoweverFarAndWithOrWithoutAShape) {
  struct Case {
    const char* name;
    float z;
    bool shape;
    float x;  // across the line
    bool fades;
  };
  std::vector<std::pair<Renderer*, Case>> walls;
  for (const Case& c : {Case{"near", 3, true, 0, true}, Case{"far", 14, true, 0, true},
                        Case{"roof", 9, false, 0, true},   // drawn only: no shape for a ray to meet
                        Case{"grazing", 11, true, 2.3f, true},  // its edge within the line's clearance
                        Case{"beside", 7, true, 6, false}}) {
    Renderer& r = Wall(c.name, c.z, 1, c.shape);
    r.object().node().SetPosition({c.x, 1, c.z});
    walls.push_back({&r, c});
  }
  w.Step(2);
  for (const auto& [r, c] : walls) EXPECT_EQ(Faded(*r), c.fades) << c.name;
}

TEST_F(SeeThroughTest, AGroupTurnsSeeThroughWholeAndComesBackWhole) {
  SceneObject& house = w.Create("house", {0, 0, 6});
  house.AddComponent<SeeThroughGroup>();
  Renderer& front = Wall("front", 6, 1, true, &house);
  Renderer& roof = Wall("roof", 6, 1, false, &house);
  roof.object().node().SetPosition({0, 9, 6});  // well off the line, and it has no shape
  roof.object().SetActive(false);               // hidden while someone is inside
  Renderer& window = Wall("window", 6, 2, false, &house);
  window.object().node().SetPosition({-8, 1, 6});
  Renderer& glass = Wall("glass", 6, 1, false, &house);
  glass.SetMaterials({Named("glass", true)});
  // A person inside is a group of its own, off the line.
  SceneObject& clerk = w.Create("clerk", {5, 0, 6});
  clerk.node().SetParent(&house.node());
  clerk.AddComponent<SeeThroughGroup>();
  Renderer& body = Wall("body", 6, 1, false, &clerk);
  body.object().node().SetPosition({6, 1, 6});
  w.Step(2);
  EXPECT_TRUE(Faded(front));
  EXPECT_TRUE(Faded(window));
  EXPECT_TRUE(Faded(roof));
  EXPECT_EQ(Names(glass)[0], "glass");  // see-through already
  EXPECT_FALSE(Faded(body));
  roof.object().SetActive(true);
  house.node().SetPosition({30, 0, 6});
  w.Step(2);
  EXPECT_EQ(Names(front)[0], "front0");
  EXPECT_EQ(Names(roof)[0], "roof0");
  EXPECT_EQ(Names(window), (std::vector<std::string>{"window0", "window1"}));
}

TEST_F(SeeThroughTest, MovingTheSightFromOneBuildingToAnotherRestoresTheFirstAndFadesTheSecond) {
  Renderer& a = Wall("A", 4);
  Renderer& b = Wall("B", 6);
  b.object().node().SetPosition({10, 1, 6});
  w.Step(3);
  ASSERT_TRUE(Faded(a));
  a.object().node().SetPosition({-10, 1, 4});
  b.object().node().SetPosition({0, 1, 6});
  w.Step(1);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"A0", "A1", "A2"}));
  EXPECT_EQ(Names(b)[1], "see-through");
}

// What stands on the line is read from each drawn box as it is now, however it got there: its
// parent carried it, its mesh grew into the line or out of it, the camera moved off or back.
TEST_F(SeeThroughTest, ABoxThatComesOntoTheLineOrLeavesItInAnyWayIsSeenAtOnce) {
  SceneObject& truck = w.Create("truck", {10, 0, 8});
  SceneObject& trailer = w.Create("trailer", {-40, 0, 8});
  Renderer& side = Wall("side", 8, 1, false, &truck);
  side.object().node().SetLocalPosition({0, 1, 0});
  struct Step {
    const char* what;
    std::function<void()> change;
    bool fades;
  };
  const Step steps[] = {
      {"off the line", [] {}, false},
      {"its parent drove onto the line", [&] { truck.node().SetPosition({0, 0, 8}); }, true},
      {"its mesh shrank to a post beside the line", [&] { side.size = {0.2f, 4, 0.2f}, side.center = {-1.5f, 0, 0}; }, false},
      {"its mesh moved back over the line", [&] { side.center = {0, 0, 0}; }, true},
      {"the camera moved aside", [&] { camera->node().SetPosition({20, 1, 20}); }, false},
      {"the camera came back", [&] { camera->node().SetPosition({0, 1, 20}); }, true},
      {"its parent drove far off", [&] { truck.node().SetPosition({60, 0, 8}); }, false},
      {"its parent drove back in one frame", [&] { truck.node().SetPosition({0, 0, 8}); }, true},
      {"it was hung off its parent's side", [&] {
         side.object().node().SetLocalPosition({6, 1, 0});
         truck.node().SetPosition({6, 0, 8});
       }, false},
      {"its parent turned it onto the line", [&] { truck.node().SetEulerAngles({0, 180, 0}); }, true},
      {"it was hung on a trailer far off", [&] { side.object().node().SetParent(&trailer.node(), false); }, false},
      {"the trailer came onto the line", [&] { trailer.node().SetPosition({-6, 0, 8}); }, true},
      {"the trailer grew away from the line", [&] { trailer.node().SetLocalScale(Vec3(3)); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    w.Step(1);
    EXPECT_EQ(Faded(side), step.fades);
  }
}

TEST_F(SeeThroughTest, TheWatchedObjectItselfNeverFades) {
  Renderer& coat = Wall("coat", 0.5f, 1, false, player);
  w.Step(2);
  EXPECT_EQ(Names(coat)[0], "coat0");
}

TEST(SeeThrough, CountsTheFramesInWhichTheLivingPlayerIsHidden) {
  struct Case {
    const char* what;
    bool opaqueSeeThrough;  // a see-through material that hides after all
    bool cameraInWall;
    bool dead;
    int hidden;  // of 5 frames
  };
  for (const Case& c : {Case{"faded wall", false, false, false, 0}, Case{"opaque fade", true, false, false, 5},
                        Case{"camera in a wall", false, true, false, 5}, Case{"dead player", true, false, true, 0}}) {
    SCOPED_TRACE(c.what);
    Sight s;
    // Only its dead flag is read here: the character never starts.
    Character& body = s.player->AddComponent<Character>();
    body.SetEnabled(false);
    body.IsDead = c.dead;
    if (c.opaqueSeeThrough) s.sensor->SeeThroughMat = Named("see-through");
    s.Wall("wall", 8);
    if (c.cameraInWall) s.w.Create("block", {0, 1, 20}).AddComponent<BoxShape>().size = Vec3(2);
    s.w.Step(5);
    EXPECT_EQ(s.sensor->HiddenFrames, c.hidden);
  }
}

}  // namespace
}  // namespace pq::test
