#include "law/wanted_system.h"

#include <algorithm>

#include "core/character.h"
#include "core/game_manager.h"
#include "population/npc.h"

namespace pq {

void WantedStars::Reflect(TypeBuilder<WantedStars>& t) {
  t.Field("TheStar", &WantedStars::TheStar)
      .Field("timePeriod", &WantedStars::timePeriod)
      .Field("timeSinceStart", &WantedStars::timeSinceStart);
}

void WantedSystem::Reflect(TypeBuilder<WantedSystem>& t) {
  t.Field("WantedLevel", &WantedSystem::WantedLevel)
      .Field("wantedStars", &WantedSystem::wantedStars)
      .Field("HeatLossTimestamp", &WantedSystem::HeatLossTimestamp);
}

const TypeRegistration<WantedStars> kWantedStarsType;
const TypeRegistration<WantedSystem> kWantedSystemType;

void WantedSystem::AddLevel(int Amount) {
  const int highest = std::max(0, int(wantedStars.size()) - 1);
  WantedLevel = std::clamp(WantedLevel + Amount, 0, highest);
  HeatLossTimestamp = float(WantedLevel) * 10;
}

void WantedSystem::PoliceTurnedOn(const Ref<SceneObject>& target) {
  const GameManager* hub = GameManager::Find(scene());
  if (!hub || !hub->IsThePlayer(target)) return;
  if (WantedLevel <= 0) AddLevel(1);
}

void WantedSystem::ResetLevels() {
  WantedLevel = 0;
  std::vector<Npc*> npcs;
  object().GetComponentsInChildren<Npc>(npcs);
  for (Npc* npc : npcs) {
    const Character* c = npc->GetComponent<Character>();
    if (c && c->characterType == Character::CharacterType::Cop) npc->SetAttackTarget({});
  }
}

}  // namespace pq
