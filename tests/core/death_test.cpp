// Deaths in a scene with parts missing: a sound, an effect or a display that is not there never
// keeps anyone from dying once and, for the player, from coming back.

#include <gtest/gtest.h>

#include <functional>

#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "platform/view/audio.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "population/vehicle.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

struct Missing {
  const char* what;
  std::function<void(GameWorld&)> remove;
};

const Missing kMissingParts[] = {
    {"death sound", [](GameWorld& w) { w.hub().DeadAudio.Reset(); }},
    {"stack holder",
     [](GameWorld& w) {
       w.scene().DestroyNow(Required(w.player().object().GetComponentInChildren<Stacking>()).object());
     }},
    {"animator", [](GameWorld& w) { w.player().Anim.Reset(); }},
    {"wanted level", [](GameWorld& w) { w.hub().wantedSystem.Reset(); }},
    {"hurt flash", [](GameWorld& w) { w.hub().healthMan.Reset(); }},
    {"water splash", [](GameWorld& w) { w.hub().poolMan.Reset(); }},
    {"analytics", [](GameWorld& w) { w.hub().gameAnalytics_Man.Reset(); }},
};

TEST(DeathWithPartsMissing, ThePlayerFallsDiesOnceSeesTheBannerAndComesBack) {
  for (const auto& [what, remove] : kMissingParts) {
    SCOPED_TRACE(what);
    GameWorld w;
    w.Advance(0.5);
    remove(w);
    const AudioSource* sound = w.hub().DeadAudio.get();
    const int soundsBefore = sound ? sound->playCount() : 0;
    Character& p = w.player();
    UiManager& ui = *w.hub().uiManager;
    p.node().SetPosition({3, -11, 4});  // into the sea
    w.Step();
    EXPECT_TRUE(p.IsDead);
    EXPECT_EQ(w.time().timeScale, 0.5f);
    EXPECT_FALSE(p.controller->collisionEnabled());
    EXPECT_EQ(p.failReason, Character::FailReason::Died);
    w.Step();
    EXPECT_EQ(ui.DeadReasonText->text, "WASTED");
    EXPECT_TRUE(ui.GameOverUI->activeSelf());
    EXPECT_FALSE(ui.InGameUI->activeSelf());
    EXPECT_EQ(w.hub().deaths.wasted, 0);  // counted once the player is put back

    w.Advance(6.5);  // 3 s of game time at half speed
    // The game's own count, whether or not an analytics service heard of it.
    EXPECT_EQ(w.hub().deaths.wasted, 1);
    EXPECT_EQ(w.hub().deaths.busted, 0);
    EXPECT_FALSE(p.IsDead);
    EXPECT_EQ(w.time().timeScale, 1);
    EXPECT_EQ(w.playerHealth()._Health, 100);
    EXPECT_NEAR(glm::distance(p.node().position(), w.Find("RespawnPos").node().position()), 0, 0.05f);
    w.Advance(1.5);
    if (sound) {
      EXPECT_EQ(sound->playCount(), soundsBefore + 1);  // one death, one sound, in 8 s
    }
  }
}

TEST(DeathWithPartsMissing, AVehicleHitWithNoHurtFlashStillNamesTheVehicleAndKnocks) {
  GameWorld w;
  w.Advance(0.5);
  w.hub().healthMan.Reset();
  SceneObject& car = w.Create("car", {0, 0, -6});
  Character& p = w.player();
  const float heightBefore = p.node().position().y;
  p.VehicleHit(Ref<SceneObject>(&car), {0, 0, 1});
  EXPECT_EQ(w.playerHealth()._Health, 90);
  EXPECT_EQ(p.Attacker.get(), &car);
  EXPECT_GT(p.node().position().y, heightBefore + 1.5f);
}

TEST(DeathWithPartsMissing, APedestrianWithNoSkinStillWalksDiesAndLeavesItsNotes) {
  GameWorld w;
  SceneObject& body = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {4, 0.05f, 4},
                                            kIdentityRotation);
  Character& person = Required(body.GetComponent<Character>());
  person.characterType = Character::CharacterType::Npc;
  Npc& steer = body.AddComponent<Npc>();
  w.Step();
  person.Anim.Reset();  // no skin: nothing to animate
  steer.V = 1;  // no path and no target: the person runs on what its steerer last gave it
  const Vec3 from = body.node().position();
  w.Advance(0.5);
  EXPECT_GT(glm::distance(body.node().position(), from), 1.5f);
  steer.V = 0;

  const Ref<SceneObject> ref(&body);
  const size_t notesBefore = w.scene().FindAll<CashObj>().size();
  Health& health = Required(body.GetComponent<Health>());
  health.ChangeHealth(-1000, {});
  health.ChangeHealth(-20, {});
  EXPECT_TRUE(person.IsDead);
  EXPECT_EQ(w.scene().FindAll<CashObj>().size() - notesBefore, 5u);  // once
  w.Advance(5.1);
  EXPECT_FALSE(ref);
}

TEST(DeathWithPartsMissing, AVehicleWithNoExplosionStillDiesOnce) {
  GameWorld w;
  w.hub().poolMan.Reset();
  SceneObject& car = w.scene().Instantiate(w.engine().resources().Load("Vehicles/Vehicle"), {10, 0, 10},
                                           kIdentityRotation);
  w.Step();
  const Ref<SceneObject> ref(&car);
  const size_t notesBefore = w.scene().FindAll<CashObj>().size();
  Health& health = Required(car.GetComponent<Health>());
  health.ChangeHealth(-1000, {});
  health.ChangeHealth(-20, {});
  EXPECT_TRUE(Required(car.GetComponent<Vehicle>()).IsDead);
  EXPECT_EQ(w.scene().FindAll<CashObj>().size() - notesBefore, 10u);
  w.Step();
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace pq::test
