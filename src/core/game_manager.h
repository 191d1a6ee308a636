#pragma once
// The hub: one per scene, on the object tagged "GameController". It holds the references through
// which everything reaches the player and the managers, turns input into the player's movement and
// fire, runs the death sequence, and offers two shared services.

#include "core/death_counts.h"
#include "core/loop_counts.h"
#include "platform/engine.h"

namespace pq {

class Ads_Manager;
class AudioSource;
class AutoTargetMan;
class CashMan;
class Character;
class GameAnalytics_Man;
class HealthMan;
class HospitalMan;
class Renderer;
class Joystick;
class PathMan;
class PoliceStationMan;
class PoolMan;
class UiManager;
class WantedSystem;
class WorldMan;

class GameManager : public Component {
 public:
  static constexpr std::string_view kTypeName = "GameManager";
  using Base = Component;

  Ref<pq::Joystick> Joystick;  // qualified: the field shares the type's name
  Ref<Character> TheP;
  Ref<PathMan> pathMan;
  bool IsFireDown = false;  // the on-screen fire button is held
  Ref<AutoTargetMan> autoTargetMan;
  TemplateRef CashPref;
  Ref<CashMan> cashMan;
  Ref<UiManager> uiManager;
  Ref<HospitalMan> hospitalMan;
  Ref<PoliceStationMan> policeStationMan;
  Ref<WantedSystem> wantedSystem;
  Ref<WorldMan> worldMan;
  Ref<HealthMan> healthMan;
  Ref<PoolMan> poolMan;
  Ref<GameAnalytics_Man> gameAnalytics_Man;
  Ref<Ads_Manager> AdMan;
  Ref<AudioSource> DeadAudio;
  // A step of the game's loop has happened (loop_counts.h says what counts as one).
  Notification<LoopStep> loopStep;
  LoopCounts loopCounts;  // listens to loopStep from creation on
  // The player died and has been put back (death_counts.h).
  Notification<DeathKind> playerDied;
  DeathCounts deaths;  // listens to playerDied from creation on

  void OnCreate() override {
    loopStep.Add(&loopCounts, &LoopCounts::Heard);
    playerDied.Add(&deaths, &DeathCounts::Heard);
  }

  // Frame rate, the player's start, the repeated-start respawn, the first-start flag, the joystick
  // on desktops.
  void OnStart() override;
  void OnFrame() override {
    InputMan();
    ShootMan();
  }

  // Bound in the scene to the fire button's press and release with "Fire"; other names are ignored.
  void ButtonDown(std::string Name);
  void ButtonUp(std::string Name);
  // The player died: death sound, half speed, heat cleared, respawn 3 s of game time later. A part
  // that is missing ends only its own step.
  void Respawn();
  // Count notes at Pos, ten per metre of height.
  void SpawnCash(Vec3 Pos, int Count);
  // Whether the object's renderer (its own or the first below it) can be in the main camera's view.
  bool CheckIsVisible(Ref<SceneObject> Which);
  // The same for a renderer already found.
  bool CheckIsVisible(const Renderer& shown);

  // The hub of a scene: the GameManager on the object tagged "GameController", or null.
  static GameManager* Find(Scene& scene);
  // Tells the scene's hub, if it has one, that a step of the loop has happened.
  static void RaiseLoopStep(Scene& scene, LoopStep step);
  // Whether `who` is the player character's scene object.
  bool IsThePlayer(const Ref<SceneObject>& who) const;

  static void Reflect(TypeBuilder<GameManager>& t);

 private:
  void RememberPlayerStart();
  void InputMan();
  void ShootMan();
  Routine RespawnT(float T);
  // Respawns the player at the station's cell or the hospital, else at its start.
  void PutBack(Character& player, bool caught);

  // The fire button was pressed since the last shot check: a touch that lifts before the frame
  // (a quick tap) still fires once.
  bool fireTapped_ = false;
  // Where the scene put the player, before any respawn.
  Vec3 playerStartPosition_{0};
  Quat playerStartRotation_ = kIdentityRotation;
};

}  // namespace pq
