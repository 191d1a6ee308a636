/*
 * Puts the station's cell doors and panes back on a reset, and turns its prisoners on the player
 * when the release is called. The release keeps no prisoner list of its own: it walks the
 * inherited spawn points and picks people by character type.
 */
#include "buildings/police_station.h"

#include "buildings/glass.h"
#include "buildings/npc_spawn.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "population/npc.h"

namespace pq {

void PoliceStation::Reflect(TypeBuilder<PoliceStation>& t) {
  t.Field("CageDoor", &PoliceStation::CageDoor)
      .Field("PrisonPos", &PoliceStation::PrisonPos)
      .Field("ReleasedPos", &PoliceStation::ReleasedPos)
      .Field("TheGlasses", &PoliceStation::TheGlasses)
      .Method("PrisonersRelease", &PoliceStation::PrisonersRelease);
}

void PoliceStation::ResetOwn() {
  for (const Ref<SceneObject>& door : CageDoor) ResetDoor(door);
  ResetGlasses(TheGlasses);
}

void PoliceStation::PrisonersRelease() {
  GameManager& hub = Required(GameManager::Find(scene()));
  const Ref<SceneObject> player(&hub.TheP->object());
  for (const Ref<NpcSpawn>& point : Npc_Spawns) {
    const NpcSpawn* spawn = point.get();
    // A point may be unset, unused or have lost its person; each case ends as a null character and
    // is skipped below.
    const SceneObject* person = spawn ? spawn->Spawned.get() : nullptr;
    const Character* character = person ? person->GetComponent<Character>() : nullptr;
    if (!character || character->characterType != Character::CharacterType::Prisoner) continue;
    if (Npc* npc = person->GetComponent<Npc>()) npc->SetAttackTarget(player);
  }
}

const TypeRegistration<PoliceStation> kPoliceStationType;

}  // namespace pq
