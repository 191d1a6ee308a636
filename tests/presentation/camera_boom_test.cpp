#include <gtest/gtest.h>

#include "platform/physics.h"
#include "presentation/camera_boom.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// The city's camera: 14 m up and 13 m back from its rig, on a boom from the player's chest.
struct Boom {
  Boom() {
    player = &w.Create("player", {0, 0, 0});
    player->AddComponent<BoxShape>().size = Vec3(0.7f, 1.8f, 0.7f);  // the player's own body
    SceneObject& chest = w.Create("chest", {0, 1.2f, 0}, &player->node());
    SceneObject& rig = w.Create("rig", {0, 0, 0});
    camera = &w.Create("camera", {0, 14, -13}, &rig.node());
    boom = &camera->AddComponent<CameraBoom>();
    boom->Pivot = Ref<Node>(&chest.node());
  }
  SceneObject& Solid(const char* name, Vec3 at, Vec3 size) {
    SceneObject& o = w.Create(name, at);
    o.AddComponent<BoxShape>().size = size;
    return o;
  }
  Vec3 eye() const { return camera->node().position(); }
  float FromChest() const { return glm::length(eye() - Vec3(0, 1.2f, 0)); }
  bool Inside(Vec3 point) {
    std::vector<CollisionShape*> shapes;
    w.engine().physics().OverlapSphere(point, 0.05f, shapes);
    return !shapes.empty();
  }
  TestWorld w;
  SceneObject* player = nullptr;
  SceneObject* camera = nullptr;
  CameraBoom* boom = nullptr;
};

const float kFull = glm::length(Vec3(0, 12.8f, -13));

TEST(CameraBoom, StaysFullyOutWithNothingInTheWayButThePlayersOwnBody) {
  Boom b;
  b.w.Step(10);
  EXPECT_NEAR(b.eye().y, 14, 1e-3f);
  EXPECT_NEAR(b.eye().z, -13, 1e-3f);
}

TEST(CameraBoom, NeverSitsInsideASolidAndGlidesBackOutOnceItIsGone) {
  Boom b;
  b.w.Step(2);
  SceneObject& block = b.Solid("block", {0, 14, -13}, Vec3(6));  // swallows the camera's place
  for (int frame = 0; frame < 30; ++frame) {
    b.w.Step(1);
    ASSERT_FALSE(b.Inside(b.eye())) << "frame " << frame;
  }
  // In front of the face the boom meets first, short of it by no more than twice the clearance,
  // along the boom, and a step.
  const Vec3 along = glm::normalize(Vec3(0, 12.8f, -13));
  const float face = 10 / -along.z;
  EXPECT_LT(b.FromChest(), face);
  EXPECT_GT(b.FromChest(), face - 2 * b.boom->Clearance / -along.z - 0.5f);
  block.SetActive(false);
  b.w.Step(1);
  const float afterOne = b.FromChest();
  EXPECT_LT(afterOne, kFull - 1);  // smoothly, not in one jump
  b.w.Advance(5);
  EXPECT_NEAR(b.FromChest(), kFull, 0.05f);
}

TEST(CameraBoom, KeepsItsDistancePastAThinWallWhichTurnsSeeThroughInstead) {
  Boom b;
  b.w.Step(2);
  // A wall across the street behind the player, taller than the boom where it crosses.
  b.Solid("wall", {0, 10, -6}, Vec3(20, 20, 0.3f));
  b.w.Advance(2);
  EXPECT_NEAR(b.FromChest(), kFull, 1e-3f);
  EXPECT_FALSE(b.Inside(b.eye()));
}

}  // namespace
}  // namespace pq::test
