// The character: movement, facing, animation, the fall out of the world, death and respawn.

#include <gtest/gtest.h>

#include "combat/auto_target_man.h"
#include "population/npc.h"
#include "platform/animator.h"
#include "platform/joystick.h"
#include "presentation/pool_man.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The player on open ground, standing still for a moment so it has settled.
class PlayerTest : public testing::Test {
 protected:
  void SetUp() override { w.Advance(0.5); }
  void Hold(float x, float v) {
    w.hub().Joystick->object().SetActive(true);
    w.hub().Joystick->SetDirection({x, v});
  }
  GameWorld w;
};

TEST_F(PlayerTest, InputIsNormalisedOutsideTheSmallSquareAndRawInsideIt) {
  struct Case {
    float x, v;
    Vec3 stepPerSecond;  // at the default MoveSpeed of 5
  };
  const float d = 5 / std::sqrt(2.0f);
  for (auto [x, v, step] : {Case{0.05f, 0.05f, {0.25f, 0, 0.25f}}, Case{0.5f, 0, {5, 0, 0}}, Case{0, -0.5f, {0, 0, -5}},
                            Case{1, 1, {d, 0, d}}, Case{0.1f, 0, {0.5f, 0, 0}}, Case{0.11f, 0, {5, 0, 0}},
                            Case{0, 0, {0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << "input " << x << ", " << v);
    Hold(x, v);
    w.Step();  // the hub writes the input; the character may move with it this frame or next
    const Vec3 before = w.player().node().position();
    w.Step(30);
    const Vec3 moved = (w.player().node().position() - before) * 2.0f;
    EXPECT_NEAR(moved.x, step.x, 0.02f);
    EXPECT_NEAR(moved.z, step.z, 0.02f);
    EXPECT_NEAR(moved.y, 0, 0.01f);  // the ground holds it against the constant push
  }
}

TEST_F(PlayerTest, FacingFollowsTheInputAndTheRunPlaysForAnyDeflection) {
  Animator& anim = *w.player().Anim;
  Hold(1, 0);
  w.Step(2);
  EXPECT_NEAR(w.player().node().forward().x, 1, 1e-4f);
  EXPECT_EQ(anim.GetFloat("V"), 10);
  Hold(0.01f, 0);
  w.Step(2);
  EXPECT_EQ(anim.GetFloat("V"), 10);
  Hold(0, 0);
  w.Step(2);
  EXPECT_EQ(anim.GetFloat("V"), 0);
  EXPECT_NEAR(w.player().node().forward().x, 1, 1e-4f);  // no input keeps the facing
}

TEST_F(PlayerTest, WhileFiringThePlayerFacesItsAutoTargetEvenWalkingAway) {
  SceneObject& target = w.Create("target", {0, 1, 10});
  w.hub().autoTargetMan->SetEnabled(false);  // the target is chosen here, not by the auto-aim
  w.hub().autoTargetMan->ActiveTarget = Ref<SceneObject>(&target);
  Hold(0, -1);  // walking away from it
  w.player().UseItem();
  w.Step(3);
  EXPECT_GT(w.player().node().forward().z, 0.99f);
  w.Advance(0.3);  // the 0.2 s window is over
  EXPECT_LT(w.player().node().forward().z, -0.99f);
  w.hub().autoTargetMan->ActiveTarget.Reset();
  w.player().UseItem();
  w.Step(2);
  EXPECT_LT(w.player().node().forward().z, -0.99f);  // no target: it faces its movement
}

TEST_F(PlayerTest, FallingBelowMinusTenKillsWithASplashAtTheWaterSurface) {
  Character& p = w.player();
  p.MoveSpeed = 0;  // its own moves would take it further down between the checks
  p.node().SetPosition({3, -10, 4});
  p.OnFrame();
  EXPECT_FALSE(p.IsDead);  // exactly −10 is not below
  p.node().SetPosition({3, -10.001f, 4});
  PoolMan& pool = *w.hub().poolMan;
  p.OnFrame();
  EXPECT_TRUE(p.IsDead);
  EXPECT_EQ(w.playerHealth()._Health, -900);
  EXPECT_EQ(p.failReason, Character::FailReason::Died);
  const int splash = [&] {
    for (int i = 9; i >= 0; --i)
      if (pool.SpawnedWaterSplash[size_t(i)]->activeSelf()) return i;
    return -1;
  }();
  ASSERT_EQ(splash, 9);
  const Vec3 at = pool.SpawnedWaterSplash[9]->node().position();
  EXPECT_NEAR(at.x, 3, 1e-3f);
  EXPECT_NEAR(at.y, 0, 1e-5f);
  EXPECT_NEAR(at.z, 4, 1e-3f);
}

TEST_F(PlayerTest, RespawnRestoresHealthAndBlocksCashForOneSecond) {
  Character& p = w.player();
  w.playerHealth().ChangeHealth(-1000, {});
  EXPECT_EQ(p.Anim->state(), "DeadBackFly");
  EXPECT_FALSE(p.controller->collisionEnabled());
  p.Respawn(Ref<Node>(&w.Find("StartPos").node()));
  EXPECT_FALSE(p.IsDead);
  EXPECT_EQ(w.playerHealth()._Health, 100);
  EXPECT_TRUE(p.controller->collisionEnabled());
  EXPECT_EQ(p.Anim->state(), "Move");
  EXPECT_FLOAT_EQ(p.RespawnTimestamp, w.time().Now() + 1);
  EXPECT_EQ(p.failReason, Character::FailReason::Died);  // left for the bill screen
}

TEST(Character, SpawningAnItemTwiceKeepsOne) {
  GameWorld w;
  Character& p = w.player();
  const Ref<SceneObject> first = p.ActiveItem;
  p.SpawnItem("Gun");
  w.Step();
  EXPECT_FALSE(first);
  EXPECT_TRUE(p.ActiveItem);
  EXPECT_EQ(p.ItemPos->childCount(), 1u);
}

TEST(Character, ADeadPedestrianLeavesItsBodyForFiveSecondsAndDiesOnce) {
  GameWorld w;
  SceneObject& body = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {4, 0.05f, 4},
                                            kIdentityRotation);
  Required(body.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  body.AddComponent<Npc>();
  w.Step();
  const Ref<SceneObject> ref(&body);
  Health& health = Required(body.GetComponent<Health>());
  int deaths = 0;
  health._Death.AddListener([&deaths] { ++deaths; });
  health.ChangeHealth(-1000, {});
  health.ChangeHealth(-20, {});  // into the corpse: raised again, no second death
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(health._Health, -900);
  w.Advance(4.9);
  EXPECT_TRUE(ref);
  w.Advance(0.2);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace pq::test
