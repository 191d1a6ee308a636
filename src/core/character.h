#pragma once
// The actor shared by every person: the player, pedestrians, cops and prisoners. It owns the body
// (skin, held item, capsule controller, animator) and executes the inputs its steerer writes:
// the hub for the player, the person's Npc for everyone else.

#include <string>
#include <vector>

#include "platform/scene/component.h"

namespace pq {

class Animator;
class CapsuleController;
class GameManager;
class HealthUi;

class Character : public Component {
 public:
  static constexpr std::string_view kTypeName = "Character";
  using Base = Component;

  enum class CharacterType : int32_t { Player = 0, Npc = 1, Cop = 2, Prisoner = 3 };
  enum class FailReason : int32_t { None = 0, Died = 1, Arrested = 2 };
  enum class ModelType : int32_t { Male = 0, Female = 1, Special = 2 };
  friend constexpr auto EnumEntries(CharacterType) {
    return std::array{EnumEntry{"Player", 0}, EnumEntry{"Npc", 1}, EnumEntry{"Cop", 2}, EnumEntry{"Prisoner", 3}};
  }
  friend constexpr auto EnumEntries(FailReason) {
    return std::array{EnumEntry{"None", 0}, EnumEntry{"Died", 1}, EnumEntry{"Arrested", 2}};
  }
  friend constexpr auto EnumEntries(ModelType) {
    return std::array{EnumEntry{"Male", 0}, EnumEntry{"Female", 1}, EnumEntry{"Special", 2}};
  }

  // Gravity is a constant downward speed of this many MoveSpeeds, which the controller stops at
  // the ground: 49.05 m/s at the default speed.
  static constexpr float kGravity = 9.81f;
  // Below this world height a character has fallen out of the city and dies.
  static constexpr float kFallHeight = -10;

  CharacterType characterType = CharacterType::Player;
  Ref<Animator> Anim;
  float X = 0;  // sideways input: world x for the player, local right for others
  float V = 0;  // forward input: world z for the player, local forward for others
  Ref<CapsuleController> controller;
  Vec3 MoveVect{0};
  float MoveSpeed = 5;  // metres per second
  Ref<Node> ModelHolder;
  Ref<SceneObject> ActiveItem;
  Ref<Node> ItemPos;
  Ref<Node> LookHelper;
  Ref<HealthUi> TheHealthUi;
  float UseItemTimestamp = 0;  // the player faces its auto-target until then
  Ref<GameManager> TheMan;
  bool IsDead = false;
  std::vector<std::string> NpcMaleSkins;
  std::vector<std::string> NpcFemaleSkins;
  // The player's own look, a special skin no pedestrian wears; empty: the male skin "Male_01".
  std::string PlayerSkin;
  float RespawnTimestamp = 0;  // the carried stack takes no cash until then
  Ref<SceneObject> Attacker;   // who last damaged the player while it was alive
  FailReason failReason = FailReason::None;

  // The controller is there from creation: the hub may respawn the player before it starts.
  void OnCreate() override;
  // Its own Health's reactions.
  void OnDamaged(float Amount, Ref<SceneObject> attacker);
  void OnDied(Ref<SceneObject>) { DieAction(); }
  void OnStart() override;
  // Non-players only: the look and the gun are put on again when a started character is
  // switched off and on.
  void OnEnable() override;
  // A person taken back from a pool dresses at its next start, where a new one would, from what
  // its spawner made it meanwhile: its last look and gun went back to their own pools.
  void OnReuse() override;
  void OnFrame() override;

  // Dies once; a missing animator, sound, stack or hub ends only its own step of the death.
  void DieAction();
  // Alive again at Pos, or where it lies when Pos is unset, with full health.
  void Respawn(Ref<Node> Pos);
  // The same at a pose rather than a node: the way back when there is no node to go to.
  void RespawnAt(Vec3 position, Quat rotation);
  void UseItem();
  void ShowDamageUi();
  void VehicleHit(Ref<SceneObject> Driver, Vec3 Dir);
  void SetModel(std::string Which, ModelType WhichType);
  void SpawnItem(std::string Which);
  void SetInput(float x, float v) {
    X = x;
    V = v;
  }
  void SetAttacker(Ref<SceneObject> Which) { Attacker = Which; }
  void SetFailReason(FailReason Reason) { failReason = Reason; }

  bool IsPlayer() const { return characterType == CharacterType::Player; }

  static void Reflect(TypeBuilder<Character>& t);

 private:
  void StartPlayer();
  void StartPedestrian();
  void Dress();
  void Undress();
  void AnimMan();
  void Move();
  void MovePlayer(float dt);
  void MoveOther(float dt);
  void FallCheck();
  void DieAsPerson();
  void DieAsPlayer();
};

}  // namespace pq
