#include <gtest/gtest.h>

#include "platform/physics.h"
#include "platform/view/camera.h"
#include "platform/view/renderer.h"
#include "presentation/see_through_obstacles.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

MaterialRef Named(const std::string& name) {
  auto m = std::make_shared<Material>();
  m->name = name;
  return m;
}

// A camera 20 m up the z axis from the watched point at the origin, and walls across the line.
class SeeThroughTest : public testing::Test {
 protected:
  void SetUp() override {
    SceneObject& cam = w.Create("camera", {0, 1, 20});
    camera = &cam.AddComponent<Camera>();
    sensor = &w.Create("sensor", {0, 1, 0}).AddComponent<SeeThroughObstacles>();
    sensor->TheCam = Ref<Camera>(camera);
    sensor->SeeThroughMat = Named("see-through");
  }
  Renderer& Wall(const char* name, float z, int materials = 3) {
    SceneObject& o = w.Create(name, {0, 1, z});
    o.AddComponent<BoxShape>().size = Vec3(4, 4, 0.2f);
    Renderer& r = o.AddComponent<Renderer>();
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
  TestWorld w;
  Camera* camera = nullptr;
  SeeThroughObstacles* sensor = nullptr;
};

TEST_F(SeeThroughTest, ABlockingObjectWearsTheSeeThroughMaterialUntilTheViewIsClear) {
  Renderer& wall = Wall("A", 5);
  w.Step(3);
  EXPECT_EQ(Names(wall), (std::vector<std::string>{"see-through", "see-through", "see-through"}));
  EXPECT_EQ(sensor->ActiveObj.get(), &wall.object());
  wall.object().SetActive(false);
  w.Step(3);
  EXPECT_FALSE(sensor->ActiveObj);
  EXPECT_EQ(Names(wall), (std::vector<std::string>{"A0", "A1", "A2"}));  // its own, in order
}

TEST_F(SeeThroughTest, OnlyWithinTenMetres) {
  // The wall's near face stands 0.1 m before its centre.
  Renderer& near = Wall("near", 10.0f - 0.2f);
  Renderer& far = Wall("far", 10.2f);
  near.object().SetActive(false);
  w.Step(3);
  EXPECT_EQ(Names(far)[0], "far0");
  near.object().SetActive(true);
  w.Step(3);
  EXPECT_EQ(Names(near)[0], "see-through");
}

TEST_F(SeeThroughTest, MovingTheSightFromOneBuildingToAnotherRestoresTheFirstBeforeTheSecondTurns) {
  Renderer& a = Wall("A", 4);
  Renderer& b = Wall("B", 6);
  b.object().node().SetPosition({10, 1, 6});
  w.Step(3);
  ASSERT_EQ(sensor->ActiveObj.get(), &a.object());
  // The sight line moves: A out of it, B into it.
  a.object().node().SetPosition({-10, 1, 4});
  b.object().node().SetPosition({0, 1, 6});
  w.Step(3);
  EXPECT_EQ(sensor->ActiveObj.get(), &b.object());
  EXPECT_EQ(Names(a), (std::vector<std::string>{"A0", "A1", "A2"}));
  EXPECT_EQ(Names(b)[1], "see-through");
}

TEST_F(SeeThroughTest, AHitWithoutARendererLeavesTheSwappedObjectAsItIs) {
  Renderer& a = Wall("A", 6);
  w.Step(3);
  SceneObject& bare = w.Create("bare", {0, 1, 3});
  bare.AddComponent<BoxShape>().size = Vec3(4, 4, 0.2f);
  w.Step(3);
  EXPECT_EQ(sensor->ActiveObj.get(), &a.object());
  EXPECT_EQ(Names(a)[0], "see-through");
}

}  // namespace
}  // namespace pq::test
