#pragma once
// Spawn points: one character of a building, and a vault's grid of cash notes.

#include <vector>

#include "core/character.h"
#include "platform/scene/component.h"

namespace pq {

// Its node gives the spawned character's position and rotation.
class NpcSpawn : public Component {
 public:
  static constexpr std::string_view kTypeName = "NpcSpawn";
  using Base = Component;
  static constexpr std::string_view kCharacterPath = "Characters/Character";

  TemplateRef TheNpc;       // overwritten by every Spawn with the loaded character template
  Ref<SceneObject> Spawned;  // empty once the character is gone (destroyed after dying)
  Character::CharacterType Type = Character::CharacterType::Npc;

  void Spawn();

  static void Reflect(TypeBuilder<NpcSpawn>& t);
};

// Its node is the grid's origin; every slot has a fixed cell, so a refilled note lies where the
// taken one did.
class BankCash : public Component {
 public:
  static constexpr std::string_view kTypeName = "BankCash";
  using Base = Component;
  static constexpr float kColumnStep = 1.1f;  // metres along x
  static constexpr float kRowEnd = 5;         // a row ends once x passes this
  static constexpr float kRowStep = 0.5f;     // metres along z
  static constexpr float kLayerEnd = 3;       // a layer ends once z passes this
  static constexpr float kLayerStep = 0.2f;   // metres up

  TemplateRef CashPref;
  int MaxCash = 50;
  Vec3 Pos{0};  // placement cursor, local
  std::vector<Ref<SceneObject>> Spawned;

  // Fills every empty slot; a carried note still exists, so its slot stays filled.
  void Spawn();

  static void Reflect(TypeBuilder<BankCash>& t);
};

}  // namespace pq
