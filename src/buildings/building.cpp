#include "buildings/building.h"

#include "buildings/glass.h"
#include "buildings/npc_spawn.h"
#include "buildings/security_door.h"
#include "core/game_manager.h"
#include "population/npc.h"

namespace pq {

void RefreshableBuilding::Reflect(TypeBuilder<RefreshableBuilding>& t) {
  t.Field("Npc_Spawns", &RefreshableBuilding::Npc_Spawns)
      .Field("RefreshTimestamp", &RefreshableBuilding::RefreshTimestamp)
      .Field("Roof", &RefreshableBuilding::Roof)
      .Field("RoofRefreshTimestamp", &RefreshableBuilding::RoofRefreshTimestamp);
}
void Bank_Building::Reflect(TypeBuilder<Bank_Building>& t) {
  t.Field("TheCashes", &Bank_Building::TheCashes)
      .Field("Vault", &Bank_Building::Vault)
      .Field("TheGlasses", &Bank_Building::TheGlasses);
}

const TypeRegistration<RefreshableBuilding> kRefreshableBuildingType;
const TypeRegistration<Building> kBuildingType;
const TypeRegistration<Bank_Building> kBankBuildingType;

void RefreshableBuilding::RefreshBuilding() {
  const float now = time().Now();
  if (RefreshTimestamp < now) {
    engine().log().Info("Refresh");
    SpawnMissingOccupants();
    ResetOwn();
  }
  // Every contact pushes both deadlines on, so only a contact after a real absence restocks.
  RefreshTimestamp = now + kRefreshAfter;
  RoofRefreshTimestamp = now + kRoofAfter;
  // One watcher per building: contacts come every frame, and a routine per contact that started
  // another whenever it found the player still there would pile up for as long as the player stays.
  if (!roofWatching_) StartRoutine(RoofRefresh());
}

void RefreshableBuilding::OnDisable() { roofWatching_ = false; }  // its routines have stopped

void RefreshableBuilding::SpawnMissingOccupants() {
  for (const Ref<NpcSpawn>& point : Npc_Spawns) {
    NpcSpawn* spawn = point.get();
    if (spawn && !spawn->Spawned) spawn->Spawn();
  }
}

Routine RefreshableBuilding::RoofRefresh() {
  Roof->SetActive(false);
  roofWatching_ = true;
  co_await Wait(kRoofAfter);
  // Back at the first frame past the last contact's deadline: never sooner than a second after it.
  while (!(RoofRefreshTimestamp < time().Now())) co_await Wait(RoofRefreshTimestamp - time().Now());
  roofWatching_ = false;
  Roof->SetActive(true);
}

void ResetGlasses(const std::vector<Ref<Glass>>& glasses) {
  for (const Ref<Glass>& pane : glasses)
    if (Glass* glass = pane.get()) glass->ResetThis();
}

void ResetDoor(const Ref<SceneObject>& door) {
  const SceneObject* object = door.get();
  if (SecurityDoor* security = object ? object->GetComponent<SecurityDoor>() : nullptr) security->ResetObj();
}

void Bank_Building::ResetOwn() {
  for (const Ref<BankCash>& grid : TheCashes)
    if (BankCash* cash = grid.get()) cash->Spawn();
  ResetGlasses(TheGlasses);
  ResetDoor(Vault);
}

RefreshableBuilding* BuildingTouched(const SceneObject& touched) {
  RefreshableBuilding* best = nullptr;
  for (const Node* n = &touched.node(); n; n = n->parent()) {
    for (const auto& c : n->object().components()) {
      auto* building = c->type().IsA(TypeOf<RefreshableBuilding>()) ? static_cast<RefreshableBuilding*>(c.get())
                                                                      : nullptr;
      // Strictly lower: among buildings of one rank the nearest, found first, stays.
      if (building && (!best || building->ContactRank() < best->ContactRank())) best = building;
    }
  }
  return best;
}

}  // namespace pq
