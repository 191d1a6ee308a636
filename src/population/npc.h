#pragma once
// A non-player person and what steers it: the record (path, target, inputs, attack target) and
// the frame tick that walks the path, attacks or follows whoever it is after, recycles a roaming
// person left behind, and lets cops hunt the player while anyone is wanted.

#include "platform/scene/component.h"

namespace pq {

class Character;
class GameManager;
class PathBuilder;

class Npc : public Component {
 public:
  static constexpr std::string_view kTypeName = "Npc";
  using Base = Component;

  Ref<PathBuilder> ThePath;
  float X = 0;
  float V = 0;
  Ref<Node> Target;
  int WhichWaypoint = 0;
  Vec3 TheRot{0};
  bool IsReversePath = false;
  Ref<GameManager> TheMan;
  bool IsNotRelocate = false;
  Ref<SceneObject> AttackTarget;  // gone counts as empty
  // Game time of the population manager's last placement of this actor; run-time state only.
  double placedAt = -1e9;

  // Metres, compared strictly.
  static constexpr float kLeftBehind = 15;   // a roaming person this far from the player is placed again
  static constexpr float kShootRange = 5;    // an armed person stands and fires inside this
  static constexpr float kFollowSide = 5;    // an unarmed one heads this far to its target's right
  static constexpr float kWaypointReach = 2;
  static constexpr float kLetGo = 5;         // a cop lets the player go beyond this once nobody is wanted
  static constexpr float kArmedFireRate = 0.5f;  // seconds between shots while attacking
  static constexpr float kTurnRate = 10;     // of the remaining turn per second
  static constexpr float kWalk = 0.3f;
  static constexpr float kRun = 1;
  static constexpr float kFollowSideways = 0.1f;

  // A cop first given the player while nobody is wanted raises the wanted level to 1.
  void SetAttackTarget(Ref<SceneObject> Which);
  // A full look-at of the LookHelper; the flag is unused.
  void LookAtTarget(Vec3 Target, bool);
  // A person turns on whoever hurt it.
  void OnCreate() override;
  // Taken back from a pool: never placed in this life, and steering only from the next start
  // point on, as a new person does (its character hands it the hub there).
  void OnReuse() override {
    placedAt = -1e9;
    StartAgain();
  }
  void OnFrame() override;
  void OnDamaged(float, Ref<SceneObject> attacker) { SetAttackTarget(attacker); }

  static void Reflect(TypeBuilder<Npc>& t);

 private:
  // Faces p about the vertical axis, smoothly.
  void TurnTowards(Character& self, Vec3 p);
  // False when the target is dead: the frame ends there and the inputs stay as they were.
  bool Attack(Character& self);
  void WalkPath(Character& self);
  void PoliceRule(const Character& self, const GameManager& hub);
};

}  // namespace pq
