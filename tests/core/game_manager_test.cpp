// The hub: input, firing, the death sequence and the first-start flag, in the block scene.

#include <gtest/gtest.h>

#include <functional>

#include <map>

#include "combat/bullet.h"
#include "combat/item.h"
#include "economy/cash_obj.h"
#include "law/wanted_system.h"
#include "platform/view/audio.h"
#include "platform/view/camera.h"
#include "platform/view/joystick.h"
#include "platform/view/renderer.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

TEST(GameManager, KeyboardBeatsTheJoystickAndTheJoystickPassesThroughExactly) {
  GameWorld w;
  Joystick& stick = *w.hub().Joystick;
  stick.SetDirection({-1, 1});
  // A keyboard axis that gives any value wins, on both axes.
  w.input().Press(Key::D);
  w.Step(4);  // the keyboard ramps at 3 units a second
  const float ramped = w.engine().input().GetAxis("Horizontal");
  EXPECT_GT(ramped, 0);
  EXPECT_FLOAT_EQ(w.player().X, ramped);
  EXPECT_FLOAT_EQ(w.player().V, 0);  // the other keyboard axis, not the stick's 1
  w.input().Release(Key::D);
  w.Advance(1);  // the axis falls back to 0
  stick.SetDirection({0.05f, -0.03f});  // values inside any dead zone come through as they are
  w.Step();
  EXPECT_FLOAT_EQ(w.player().X, 0.05f);
  EXPECT_FLOAT_EQ(w.player().V, -0.03f);
}

TEST(GameManager, HiddenHudHoldsTheInputAtZero) {
  GameWorld w;
  w.input().Press(Key::W);
  w.hub().Joystick->SetDirection({1, 1});
  w.hub().uiManager->InGameUI->SetActive(false);
  w.hub().OnFrame();  // the hub's own tick, before the screen switching shows the HUD again
  EXPECT_EQ(w.player().X, 0);
  EXPECT_EQ(w.player().V, 0);
}

TEST(GameManager, OnADesktopTheJoystickIsHiddenFromTheFirstFrame) {
  GameWorld desktop;
  EXPECT_FALSE(desktop.hub().Joystick->object().activeSelf());
  GameWorld phone([](GameWorld& w) { w.engine().device().SetHandheld(true); });
  EXPECT_TRUE(phone.hub().Joystick->object().activeSelf());
}

int Bullets(GameWorld& w) { return int(w.scene().FindAll<Bullet>().size()); }

TEST(GameManager, FireButtonThroughADeathMustBePressedAgainButTheSpaceKeyKeepsFiring) {
  for (const bool useSpace : {false, true}) {
    SCOPED_TRACE(useSpace ? "space key" : "fire button");
    GameWorld w;
    UiButton& fire = Required(w.Find("FireButton").GetComponent<UiButton>());
    if (useSpace) {
      w.input().Press(Key::Space);
    } else {
      fire.Press();  // bound in the scene to GameManager.ButtonDown("Fire")
    }
    w.Step();
    EXPECT_TRUE(useSpace || w.hub().IsFireDown);
    w.playerHealth().ChangeHealth(-1000, {});
    w.Step();
    EXPECT_FALSE(w.hub().IsFireDown);
    w.Advance(6.5);  // 3 s of game time at half speed
    ASSERT_FALSE(w.player().IsDead);
    const int before = Bullets(w);
    const float shotAt = w.player().ActiveItem->GetComponent<Item>()->ShootTimestamp;
    w.Advance(0.5);
    const bool fired = w.player().ActiveItem->GetComponent<Item>()->ShootTimestamp != shotAt || Bullets(w) > before;
    EXPECT_EQ(fired, useSpace);
  }
}

// Pressed and let go between two frames — a tap of the space key (the pad's fire button is that
// key to the game) or a finger lifted from the fire button before the frame — is one shot, not
// none and not a stream.
TEST(GameManager, ATapShorterThanAFrameFiresOneShot) {
  struct Case {
    const char* what;
    std::function<void(GameWorld&)> tap;
  };
  const Case cases[] = {
      {"space key", [](GameWorld& w) { w.input().Tap(Key::Space); }},
      {"on-screen fire button", [](GameWorld& w) {
         UiButton& fire = Required(w.Find("FireButton").GetComponent<UiButton>());
         fire.Press();
         fire.Release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameWorld w;
    w.Advance(1);
    Item& gun = Required(w.player().ActiveItem->GetComponent<Item>());
    const float before = gun.ShootTimestamp;
    c.tap(w);
    w.Step();
    const float shotAt = gun.ShootTimestamp;
    EXPECT_NE(shotAt, before);
    w.Advance(2);  // well past the gun's rate of fire
    EXPECT_EQ(gun.ShootTimestamp, shotAt);
  }
}

TEST(GameManager, DeathSequenceHalvesTheSpeedForExactlyThreeSecondsOfGameTime) {
  GameWorld w;
  const int deathSounds = w.hub().DeadAudio->playCount();
  w.hub().wantedSystem->WantedLevel = 2;
  w.playerHealth().ChangeHealth(-1000, {});
  EXPECT_EQ(w.time().timeScale, 0.5f);
  EXPECT_EQ(w.hub().DeadAudio->playCount(), deathSounds + 1);
  EXPECT_EQ(w.hub().wantedSystem->WantedLevel, 0);
  const double diedAt = w.time().gameTime;
  const Vec3 hospital = w.Find("RespawnPos").node().position();
  // Frame by frame: the speed returns in the same frame that moves the player.
  while (w.time().timeScale == 0.5f) {
    EXPECT_TRUE(w.player().IsDead);
    w.Step();
  }
  EXPECT_NEAR(w.time().gameTime - diedAt, 3.0, 1.0 / 120 + 1e-6);
  EXPECT_FALSE(w.player().IsDead);
  EXPECT_NEAR(glm::distance(w.player().node().position(), hospital), 0, 0.05f);
  EXPECT_EQ(w.player().failReason, Character::FailReason::Died);  // kept for the bill screen
  ASSERT_EQ(w.engine().analytics().events().size(), 1u);
  EXPECT_EQ(w.engine().analytics().events()[0].name, "Wasted");
}

TEST(GameManager, KilledByACopsBulletTheDeathIsAnArrest) {
  GameWorld w;
  SceneObject& cop = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {5, 0.05f, 5},
                                           kIdentityRotation);
  Character& copCharacter = Required(cop.GetComponent<Character>());
  copCharacter.characterType = Character::CharacterType::Cop;
  cop.AddComponent<Npc>();
  w.Step();
  w.playerHealth().ChangeHealth(-1000, Ref<SceneObject>(&cop));
  EXPECT_EQ(w.player().failReason, Character::FailReason::Arrested);
  w.Advance(6.5);
  EXPECT_NEAR(glm::distance(w.player().node().position(), w.Find("Cell").node().position()), 0, 0.05f);
  EXPECT_EQ(w.engine().analytics().events().at(0).name, "Busted");
}

TEST(GameManager, ARepeatedStartPutsThePlayerAtTheActiveWorldsStart) {
  GameWorld first;
  const Vec3 placed = first.player().node().position();
  EXPECT_EQ(first.engine().preferences().GetInt("TheStart"), 1);

  GameWorld again([](GameWorld& w) { w.engine().preferences().SetInt("TheStart", 1); });
  const Vec3 start = again.Find("StartPos").node().position();
  EXPECT_NEAR(glm::distance(again.player().node().position(), start), 0, 0.05f);
  EXPECT_NE(start, placed);
  EXPECT_EQ(again.playerHealth()._Health, again.playerHealth().ConstHealth);
  EXPECT_FLOAT_EQ(again.player().RespawnTimestamp, float(again.time().gameTime) + 1);
}

TEST(GameManager, SpawnCashStacksTenNotesAMetreApart) {
  GameWorld w;
  const size_t before = w.scene().FindAll<CashObj>().size();
  w.hub().SpawnCash({3, 2, 4}, 25);
  std::map<float, int> byHeight;
  for (CashObj* note : w.scene().FindAll<CashObj>()) ++byHeight[note->node().position().y];
  EXPECT_EQ(w.scene().FindAll<CashObj>().size() - before, 25u);
  EXPECT_EQ(byHeight[2], 10);
  EXPECT_EQ(byHeight[3], 10);
  EXPECT_EQ(byHeight[4], 5);
  w.hub().SpawnCash({0, 0, 0}, 0);
  w.hub().SpawnCash({0, 0, 0}, -3);
  EXPECT_EQ(w.scene().FindAll<CashObj>().size() - before, 25u);
}

TEST(GameManager, CheckIsVisibleTestsTheRenderersBoxAgainstTheCameraView) {
  GameWorld w;
  w.Advance(0.5);
  const Node& camera = Required(Camera::Main(w.scene())).node();
  struct Case {
    float ahead, side;  // metres along the camera's forward and right
    bool visible;
  };
  for (auto [ahead, side, visible] : {Case{10, 0, true}, Case{-10, 0, false}, Case{10, 40, false}, Case{10, 6.5f, true},
                                      Case{2000, 0, false}}) {
    SCOPED_TRACE(testing::Message() << ahead << " ahead, " << side << " aside");
    SceneObject& car = w.Create("car", camera.position() + camera.forward() * ahead + camera.right() * side);
    SceneObject& body = w.Create("body", car.node().position(), &car.node());
    body.AddComponent<Renderer>().size = Vec3(2, 1.5f, 4);  // found below the object itself
    EXPECT_EQ(w.hub().CheckIsVisible(Ref<SceneObject>(&car)), visible);
  }
}

}  // namespace
}  // namespace pq::test
