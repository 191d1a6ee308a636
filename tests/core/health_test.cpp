// Damage, healing, the overhead bar and the player's HUD health.

#include <gtest/gtest.h>

#include "platform/ui.h"
#include "population/npc.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

SceneObject& Pedestrian(GameWorld& w, Vec3 at) {
  SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
  Required(p.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  p.AddComponent<Npc>();
  w.Step();
  return p;
}

TEST(Health, DamageHealAndTheOverheadBar) {
  GameWorld w;
  SceneObject& p = Pedestrian(w, {3, 0.05f, 3});
  Health& h = Required(p.GetComponent<Health>());
  HealthUi& bar = *h.healthUi;
  w.Step();
  EXPECT_FALSE(bar.object().activeSelf());  // hidden from its first tick: its timestamp is 0

  h.ChangeHealth(50, {});
  EXPECT_EQ(h._Health, 150);  // heals beyond full
  h.ChangeHealth(-135, Ref<SceneObject>(&w.player().object()));
  EXPECT_EQ(h._Health, 15);
  EXPECT_EQ(bar.healthText->text, "15/100");
  EXPECT_FLOAT_EQ(bar.FillImg->fillAmount(), 0.15f);
  EXPECT_EQ(Required(p.GetComponent<Npc>()).AttackTarget.get(), &w.player().object());
  const float hitAt = w.time().Now();
  w.Step();
  EXPECT_TRUE(bar.object().activeSelf());
  while (w.time().Now() <= hitAt + 1) {
    EXPECT_TRUE(bar.object().activeSelf()) << w.time().Now();
    w.Step();
  }
  EXPECT_FALSE(bar.object().activeSelf());  // from the first frame past one second

  h.ChangeHealth(-20, {});
  EXPECT_EQ(h._Health, -5);
  EXPECT_EQ(bar.healthText->text, "-5/100");
  EXPECT_TRUE(p.GetComponent<Character>()->IsDead);
  h.ChangeHealth(+50, {});  // no healing the dead
  EXPECT_EQ(h._Health, -5);
}

TEST(Health, HudShowsThePlayersHealthAndTheHurtFlashFades) {
  GameWorld w;
  HealthMan& hud = *w.hub().healthMan;
  w.Step();
  EXPECT_EQ(hud.healthText->text, "100/100");
  EXPECT_FLOAT_EQ(hud.FillImg->fillAmount(), 1);

  w.playerHealth().ChangeHealth(-20, {});
  UiImage& flash = *hud.HurtUi;
  EXPECT_TRUE(flash.object().activeSelf());
  EXPECT_EQ(flash.color, (Color{1, 0, 0, 1}));
  w.Step();
  EXPECT_NEAR(flash.color.a, 5.0f / 6.0f, 1e-5f);  // a sixth of the way to 0 at 60 frames a second
  EXPECT_EQ(flash.color.r, 1);
  w.Step(28);
  // A hit between frames gets 29 fading ticks before its half second is up (one inside the frame
  // of the hit would make it 30: about 0.4 %).
  EXPECT_NEAR(flash.color.a, std::pow(5.0f / 6.0f, 29.0f), 1e-4f);
  EXPECT_TRUE(flash.object().activeSelf());
  w.Step(2);
  EXPECT_FALSE(flash.object().activeSelf());
  EXPECT_EQ(hud.healthText->text, "80/100");
}

TEST(Health, TheIconBlinksAtThirtyAndIsSteadyAbove) {
  for (const float health : {30.0f, 30.5f}) {
    SCOPED_TRACE(health);
    GameWorld w;
    w.playerHealth()._Health = health;
    UiImage& icon = *w.hub().healthMan->HealthIcon;
    float lowest = 2, highest = -2;
    for (int i = 0; i < 30; ++i) {
      w.Step();
      lowest = std::min(lowest, icon.color.a);
      highest = std::max(highest, icon.color.a);
    }
    if (health <= 30) {
      EXPECT_LT(lowest, -0.9f);  // the blink starts from invisible
      EXPECT_GT(highest, 0.9f);
    } else {
      EXPECT_EQ(lowest, 1);
      EXPECT_EQ(highest, 1);
    }
  }
}

}  // namespace
}  // namespace pq::test
