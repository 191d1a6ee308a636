#pragma once
// The record of a roaming person: path, target, inputs, attack target.

#include "platform/engine.h"

namespace pq {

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

  // A cop first given the player while nobody is wanted raises the wanted level to 1.
  void SetAttackTarget(Ref<SceneObject> Which);
  // A person turns on whoever hurt it.
  void OnCreate() override;
  void OnDamaged(float, Ref<SceneObject> attacker) { SetAttackTarget(attacker); }

  static void Reflect(TypeBuilder<Npc>& t);
};

}  // namespace pq
