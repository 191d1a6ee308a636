#include "law/world.h"

#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/player_collision.h"
#include "platform/physics.h"

namespace pq {

void World::Reflect(TypeBuilder<World>& t) {
  t.Field("hospitalBuilding", &World::hospitalBuilding)
      .Field("policeStation", &World::policeStation)
      .Field("StartPos", &World::StartPos);
}
void WorldMan::Reflect(TypeBuilder<WorldMan>& t) { t.Field("world", &WorldMan::world); }
void HospitalMan::Reflect(TypeBuilder<HospitalMan>& t) { t.Field("HospitalBuildings", &HospitalMan::HospitalBuildings); }
void PoliceStationMan::Reflect(TypeBuilder<PoliceStationMan>& t) {
  t.Field("PoliceBuildings", &PoliceStationMan::PoliceBuildings);
}

const TypeRegistration<World> kWorldType;
const TypeRegistration<WorldMan> kWorldManType;
const TypeRegistration<HospitalMan> kHospitalManType;
const TypeRegistration<PoliceStationMan> kPoliceStationManType;

Ref<World> WorldMan::SavedWorld() const {
  if (world.empty()) return {};
  const int index = engine().preferences().GetInt(kActiveWorldKey);
  const bool inList = index >= 0 && size_t(index) < world.size();
  if (inList && world[size_t(index)]) return world[size_t(index)];
  // The list shrank since the index was saved, or the store was edited: world 0, said once per
  // scene rather than on every respawn.
  if (!inList && !reportedUnlisted_) {
    reportedUnlisted_ = true;
    engine().log().Warn(std::string(kActiveWorldKey) + " " + std::to_string(index) + " is not one of the " +
                        std::to_string(world.size()) + " worlds; starting in world 0");
  }
  return world.front();
}

Ref<Node> WorldMan::GetRespawnPos() {
  const World* saved = SavedWorld().get();
  return saved ? saved->StartPos : Ref<Node>();
}

void WorldMan::SetActiveWorld(Ref<World> Which) {
  for (size_t i = 0; i < world.size(); ++i) {
    if (world[i] == Which) {
      // Called on every frame of contact: the store is written only when the world changes.
      Preferences& prefs = engine().preferences();
      const bool changed = !prefs.HasKey(kActiveWorldKey) || prefs.GetInt(kActiveWorldKey) != int(i);
      if (changed) prefs.SetInt(kActiveWorldKey, int(i));
      return;
    }
  }
}

Ref<World> CurrentWorld(Scene& scene) {
  const GameManager* hub = GameManager::Find(scene);
  if (!hub) return {};
  const Character* player = hub->TheP.get();
  const Player_Collision* contacts = player ? player->GetComponent<Player_Collision>() : nullptr;
  if (contacts && contacts->ActiveWorld) return contacts->ActiveWorld;
  // Nothing touched yet (the player died in the air, or on ground of no world): the saved world.
  const WorldMan* worlds = hub->worldMan.get();
  return worlds ? worlds->SavedWorld() : Ref<World>();
}

Ref<Node> HospitalMan::GetHospital() {
  const World* current = CurrentWorld(scene()).get();
  HospitalBuilding* hospital = current ? current->hospitalBuilding.get() : nullptr;
  if (!hospital) return {};
  // Restocked if the player was away long enough; its roof goes in any case.
  hospital->RefreshBuilding();
  return hospital->RespawnPos;
}

Ref<Node> PoliceStationMan::GetStation() {
  const World* current = CurrentWorld(scene()).get();
  PoliceStation* station = current ? current->policeStation.get() : nullptr;
  if (!station) return {};
  station->RefreshBuilding();
  return station->PrisonPos;
}

void PoliceStationMan::Released(Ref<Node> Who) {
  const World& current = *CurrentWorld(scene());
  const Node& out = *current.policeStation->ReleasedPos;
  Node& who = *Who;
  CapsuleController& controller = Required(who.object().GetComponent<CapsuleController>());
  controller.SetCollisionEnabled(false);
  who.SetPositionAndRotation(out.position(), out.rotation());
  controller.SetCollisionEnabled(true);
}

}  // namespace pq
