#include <gtest/gtest.h>

#include "presentation/the_cam.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

TEST(TheCam, FindsThePlayerThenTrailsItAboveTheWater) {
  TestWorld w;
  SceneObject& player = w.Create("player", {0, 1, 0});
  player.SetTag("Player");
  SceneObject& rig = w.Create("rig", {0, 1, -12});
  rig.node().SetEulerAngles({0, 30, 0});
  rig.AddComponent<TheCam>();
  w.Step(2);  // the first tick only finds the target
  EXPECT_NEAR(rig.node().position().z, -12 + 12.0f / 12.0f, 1e-4f);  // one twelfth per frame at 60 fps
  EXPECT_NEAR(rig.node().eulerAngles().y, 30, 1e-4f);                 // never turned
}

TEST(TheCam, FollowRulesByHeightAndFrameLength) {
  struct Case {
    float playerY, frame;
    float expectedZ;  // rig starts at z = -10, the player stands at z = 0
  };
  for (auto [y, frame, z] : {Case{0.01f, 1 / 60.0f, -10 + 10 / 12.0f}, Case{0, 1 / 60.0f, -10}, Case{-3, 1 / 60.0f, -10},
                             Case{1, 0.25f, 0}, Case{1, 0.1f, -5}}) {
    SCOPED_TRACE(testing::Message() << "y " << y << " frame " << frame);
    TestWorld w;
    SceneObject& player = w.Create("player", {0, y, 0});
    TheCam& cam = w.Create("rig", {0, 5, -10}).AddComponent<TheCam>();
    cam.Target = Ref<Node>(&player.node());
    w.engine().Frame(frame);
    EXPECT_NEAR(cam.node().position().z, z, 1e-4f);
  }
}

}  // namespace
}  // namespace pq::test
