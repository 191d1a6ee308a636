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

Ref<Node> WorldMan::GetRespawnPos() {
  const int index = engine().preferences().GetInt(kActiveWorldKey);
  // A stored index the list no longer has falls back to the first world.
  const size_t at = (index >= 0 && size_t(index) < world.size()) ? size_t(index) : 0;
  return world.at(at)->StartPos;
}

void WorldMan::SetActiveWorld(Ref<World> Which) {
  for (size_t i = 0; i < world.size(); ++i) {
    if (world[i] == Which) {
      engine().preferences().SetInt(kActiveWorldKey, int(i));
      return;
    }
  }
}

World& CurrentWorld(Scene& scene) {
  const GameManager& hub = Required(GameManager::Find(scene));
  return *Required(hub.TheP->GetComponent<Player_Collision>()).ActiveWorld;
}

Ref<Node> HospitalMan::GetHospital() { return CurrentWorld(scene()).hospitalBuilding->RespawnPos; }

Ref<Node> PoliceStationMan::GetStation() { return CurrentWorld(scene()).policeStation->PrisonPos; }

void PoliceStationMan::Released(Ref<Node> Who) {
  const Node& out = *CurrentWorld(scene()).policeStation->ReleasedPos;
  Node& who = *Who;
  CapsuleController& controller = Required(who.object().GetComponent<CapsuleController>());
  controller.SetCollisionEnabled(false);
  who.SetPositionAndRotation(out.position(), out.rotation());
  controller.SetCollisionEnabled(true);
}

}  // namespace pq
