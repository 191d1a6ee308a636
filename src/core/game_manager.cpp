/*
 * Runs the player's side of the frame and the way back from death. Each frame the movement input
 * is written into the player's X and V first, then the fire state is checked and may make the
 * player use its item. A death goes through Respawn, which slows time and starts the RespawnT
 * routine; that waits, restores time, has PutBack move the player, and then raises playerDied for
 * the tally. The remaining functions are shared services, such as finding the hub by its tag,
 * spawning cash and testing visibility.
 */
#include "core/game_manager.h"

#include <utility>

#include "combat/auto_target_man.h"
#include "core/character.h"
#include "core/health.h"
#include "core/ui_manager.h"
#include "economy/cash_man.h"
#include "law/wanted_system.h"
#include "law/world.h"
#include "platform/view/audio.h"
#include "platform/view/camera.h"
#include "platform/view/joystick.h"
#include "platform/view/renderer.h"
#include "population/path_man.h"
#include "presentation/pool_man.h"
#include "monetization/ads_manager.h"
#include "monetization/game_analytics_man.h"

namespace pq {

void GameManager::Reflect(TypeBuilder<GameManager>& t) {
  t.Field("Joystick", &GameManager::Joystick)
      .Field("TheP", &GameManager::TheP)
      .Field("pathMan", &GameManager::pathMan)
      .Field("IsFireDown", &GameManager::IsFireDown)
      .Field("autoTargetMan", &GameManager::autoTargetMan)
      .Field("CashPref", &GameManager::CashPref)
      .Field("cashMan", &GameManager::cashMan)
      .Field("uiManager", &GameManager::uiManager)
      .Field("hospitalMan", &GameManager::hospitalMan)
      .Field("policeStationMan", &GameManager::policeStationMan)
      .Field("wantedSystem", &GameManager::wantedSystem)
      .Field("worldMan", &GameManager::worldMan)
      .Field("healthMan", &GameManager::healthMan)
      .Field("poolMan", &GameManager::poolMan)
      .Field("gameAnalytics_Man", &GameManager::gameAnalytics_Man)
      .Field("AdMan", &GameManager::AdMan)
      .Field("DeadAudio", &GameManager::DeadAudio)
      .Method("ButtonDown", &GameManager::ButtonDown)
      .Method("ButtonUp", &GameManager::ButtonUp);
}

const TypeRegistration<GameManager> kGameManagerType;

GameManager* GameManager::Find(Scene& scene) {
  SceneObject* hub = scene.FindWithTag("GameController");
  return hub ? hub->GetComponent<GameManager>() : nullptr;
}

// With no hub in the scene the step is dropped uncounted, so callers need no check of their own.
void GameManager::RaiseLoopStep(Scene& scene, LoopStep step) {
  if (GameManager* hub = Find(scene)) hub->loopStep.Invoke(step);
}

// Compares object identity, so an unset player or an unset `who` gives false.
bool GameManager::IsThePlayer(const Ref<SceneObject>& who) const {
  const Character* player = TheP.get();
  return player && who && who.get() == &player->object();
}

void GameManager::OnStart() {
  time().targetFrameRate = time().displayRefreshRate;
  // Must come before the respawn below, which moves the player; otherwise PutBack's fallback pose
  // would be the respawn point and not the scene's own placement.
  RememberPlayerStart();
  Preferences& prefs = engine().preferences();
  // The flag is read before it is set below, so the first start leaves the player where the scene
  // put it and later starts use the respawn position.
  if (prefs.GetInt("TheStart") == 1) {
    RunStep("repeated-start respawn", [&] { TheP->Respawn(worldMan->GetRespawnPos()); });
  }
  prefs.SetInt("TheStart", 1);
  if (!engine().device().IsHandheld()) Joystick->object().SetActive(false);
}

void GameManager::RememberPlayerStart() {
  const Character* player = TheP.get();
  if (!player) return;
  playerStartPosition_ = player->node().position();
  playerStartRotation_ = player->node().rotation();
}

void GameManager::InputMan() {
  Character& player = *TheP;
  if (!uiManager->InGameUI->activeSelf()) {
    // X and V keep their last values until written, so without this the player would walk on while
    // the in-game UI is hidden.
    player.X = 0;
    player.V = 0;
    return;
  }
  const Input& input = engine().input();
  const float h = input.GetAxis("Horizontal");
  const float v = input.GetAxis("Vertical");
  // The keyboard wins whenever either of its axes gives a value.
  if (h != 0 || v != 0) {
    // Both axes are taken together, never mixed with the stick: keys giving (1, 0) and a stick at
    // (0.5, 0.5) move the player by (1, 0).
    player.X = h;
    player.V = v;
    return;
  }
  const Vec2 stick = Joystick->Direction();
  player.X = stick.x;
  player.V = stick.y;
}

void GameManager::ShootMan() {
  Character& player = *TheP;
  if (player.IsDead) {
    // A fire button held through a death must be pressed again after the respawn.
    IsFireDown = false;
    fireTapped_ = false;
    return;
  }
  // Reads and clears the tap in one go. A press and release between two frames leaves IsFireDown
  // false but the tap true, which gives one UseItem.
  const bool tapped = std::exchange(fireTapped_, false);
  if (IsFireDown || tapped || engine().input().GetKey(Key::Space)) player.UseItem();
}

void GameManager::ButtonDown(std::string Name) {
  if (Name == "Fire") IsFireDown = fireTapped_ = true;
}

void GameManager::ButtonUp(std::string Name) {
  // The tap flag stays set here on purpose; ShootMan clears it once it has been used.
  if (Name == "Fire") IsFireDown = false;
}

void GameManager::Respawn() {
  // The sound and the heat are steps of their own: without them the player must still die.
  RunStep("death sound", [&] { DeadAudio->Play(); });
  time().timeScale = 0.5f;
  RunStep("wanted level cleared", [&] { wantedSystem->ResetLevels(); });
  StartRoutine(RespawnT(3));
}

Routine GameManager::RespawnT(float T) {
  co_await Wait(T);  // game time: 6 s of real time at half speed
  time().timeScale = 1;
  Character& player = *TheP;
  // Read before PutBack, so the death kind and the analytics word rest on how the player died,
  // whatever the respawn does to the field.
  const Character::FailReason reason = player.failReason;
  if (reason != Character::FailReason::Arrested && reason != Character::FailReason::Died) co_return;
  const bool caught = reason == Character::FailReason::Arrested;
  PutBack(player, caught);
  playerDied.Invoke(caught ? DeathKind::Busted : DeathKind::Wasted);
  RunStep("failed progression", [&] {
    gameAnalytics_Man->Progression(ProgressionStatus::Fail, caught ? "Busted" : "Wasted");
  });
}

void GameManager::PutBack(Character& player, bool caught) {
  // Stays unset both when the lookup fails and when it finds no node, so either case leads to the
  // fallback below.
  Ref<Node> at;
  RunStep(caught ? "police station" : "hospital",
          [&] { at = caught ? policeStationMan->GetStation() : hospitalMan->GetHospital(); });
  // With no station or hospital to go to, the player comes back where the scene first put it, so
  // no game over is a dead end.
  if (at) {
    player.Respawn(at);
  } else {
    player.RespawnAt(playerStartPosition_, playerStartRotation_);
  }
}

// The height uses integer division: for a Count of 25, notes 0 to 9 appear at Pos.y, 10 to 19 one
// metre higher and 20 to 24 two metres higher. A Count of zero or less spawns nothing.
void GameManager::SpawnCash(Vec3 Pos, int Count) {
  for (int i = 0; i < Count; ++i) {
    // Ten notes at each height; their physics spreads them.
    scene().Instantiate(CashPref, Vec3(Pos.x, Pos.y + float(i / 10), Pos.z), kIdentityRotation);
  }
}

bool GameManager::CheckIsVisible(Ref<SceneObject> Which) {
  return CheckIsVisible(Required(Which->GetComponentInChildren<Renderer>()));
}

// Tests the renderer's bounding box against the view planes only, so something hidden behind a
// wall still counts as visible.
bool GameManager::CheckIsVisible(const Renderer& shown) {
  const Camera& camera = Required(Camera::Main(scene()));
  return TestPlanesAABB(camera.FrustumPlanes(), shown.bounds());
}

}  // namespace pq
