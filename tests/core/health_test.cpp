// Damage, healing, the overhead bar and the player's HUD health.

#include <gtest/gtest.h>

#include <vector>

#include "core/ui_manager.h"
#include "platform/view/ui.h"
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
  // A newcomer is drawn before its first tick: its bar must not show there either.
  SceneObject& newcomer = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), Vec3(6, 0.05f, 3),
                                                kIdentityRotation);
  EXPECT_FALSE(Required(newcomer.GetComponent<Health>()).healthUi->object().activeSelf());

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
  EXPECT_EQ(bar.healthText->text, "0/100");  // the health goes below 0, the label does not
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

// The player's Attacker is whoever dealt the last damage while it was alive; damage with no one
// behind it (a fall) leaves it empty, so only a death whose last blow was a cop's bullet is an
// arrest. A respawn keeps it.
TEST(Health, TheLastBlowDecidesBetweenArrestAndHospital) {
  enum class By { Cop, Pedestrian, PoliceCar, Nobody };
  struct Blow {
    By by;
    float amount;
  };
  struct Case {
    const char* story;
    std::vector<Blow> blows;
    Character::FailReason reason;
    const char* banner;
  };
  const Case cases[] = {
      {"a cop's bullet", {{By::Cop, -1000}}, Character::FailReason::Arrested, "BUSTED"},
      {"shot by a cop, then fell", {{By::Cop, -20}, {By::Nobody, -1000}}, Character::FailReason::Died, "WASTED"},
      {"shot by a pedestrian, finished by a cop", {{By::Pedestrian, -20}, {By::Cop, -1000}},
       Character::FailReason::Arrested, "BUSTED"},
      {"shot by a cop, finished by a pedestrian", {{By::Cop, -20}, {By::Pedestrian, -1000}},
       Character::FailReason::Died, "WASTED"},
      {"shot by a cop, run over by a police car", {{By::Cop, -20}, {By::PoliceCar, -1000}},
       Character::FailReason::Died, "WASTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    GameWorld w;
    SceneObject& cop = Pedestrian(w, {5, 0.05f, 5});
    Required(cop.GetComponent<Character>()).characterType = Character::CharacterType::Cop;
    SceneObject& pedestrian = Pedestrian(w, {-5, 0.05f, 5});
    SceneObject& car = w.scene().Instantiate(w.engine().resources().Load("Vehicles/CopVeh"), {10, 0, -10},
                                             kIdentityRotation);
    w.Step();
    auto who = [&](By by) {
      switch (by) {
        case By::Cop: return Ref<SceneObject>(&cop);
        case By::Pedestrian: return Ref<SceneObject>(&pedestrian);
        case By::PoliceCar: return Ref<SceneObject>(&car);
        case By::Nobody: break;
      }
      return Ref<SceneObject>();
    };
    for (const Blow& blow : c.blows) {
      w.playerHealth().ChangeHealth(blow.amount, who(blow.by));
      EXPECT_EQ(w.player().Attacker, who(blow.by));
    }
    EXPECT_EQ(w.player().failReason, c.reason);
    w.Step();
    EXPECT_EQ(w.hub().uiManager->DeadReasonText->text, c.banner);
    w.Advance(6.5);
    ASSERT_FALSE(w.player().IsDead);
    EXPECT_EQ(w.player().Attacker, who(c.blows.back().by));  // the respawn keeps it
  }
}

}  // namespace
}  // namespace pq::test
