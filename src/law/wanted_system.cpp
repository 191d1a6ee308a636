/*
 * Keeps the player's wanted level and draws it as a row of stars. The frame step lights the stars
 * below the level and runs one countdown for the current level. When the countdown runs out, the
 * level drops by one through AddLevel, which sets the countdown for the level below. The star code
 * only switches its object on or off and changes the image's alpha.
 */
#include "law/wanted_system.h"

#include <algorithm>
#include <cmath>

#include "core/character.h"
#include "core/game_manager.h"
#include "platform/view/ui.h"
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

// --- the stars ----------------------------------------------------------------------------------

UiImage& WantedStars::Image() const { return Required(TheStar->GetComponentInChildren<UiImage>(true)); }

void WantedStars::SetAlpha(float a) const { Image().color.a = a; }

void WantedStars::Activate() { TheStar->SetActive(true); }

void WantedStars::Deactivate() {
  SetAlpha(1);
  TheStar->SetActive(false);
}

void WantedStars::Blink() {
  // With a period of 0.3 and a phase of 0.225 the sine is -1; it rises above 0 once the phase
  // passes 0.3, so the star shows for half of each period.
  const float a = Sin(6.2831855f / timePeriod * timeSinceStart);  // the phase before this frame
  timeSinceStart += time().deltaTime;
  SetAlpha(a);  // as computed: at 0 or below the star is not seen
}

void WantedStars::ResetBlink() { SetAlpha(1); }

// --- the level -----------------------------------------------------------------------------------

void WantedSystem::OnFrame() {
  // Each star stands alone: one that is missing parts must not stop the others or the heat loss.
  for (size_t i = 0; i < wantedStars.size(); ++i) {
    WantedStars* star = wantedStars[i].get();
    if (!star) continue;
    RunStep("wanted star", [&] {
      if (int(i) < WantedLevel) {
        star->Activate();
      } else {
        star->Deactivate();
      }
    });
  }
  // Keeps the countdown still at level 0 and keeps the index below from going negative.
  if (WantedLevel == 0) return;
  HeatLossTimestamp -= time().deltaTime;
  const size_t top = size_t(WantedLevel - 1);
  WantedStars* topStar = top < wantedStars.size() ? wantedStars[top].get() : nullptr;
  if (HeatLossTimestamp >= 3) {
    if (topStar) RunStep("wanted star", [&] { topStar->ResetBlink(); });
    return;
  }
  if (topStar) RunStep("wanted star", [&] { topStar->Blink(); });
  // From level 3 this gives level 2 and a fresh 20 seconds; the star that went out is hidden by
  // the loop in the next frame.
  if (HeatLossTimestamp <= 0) AddLevel(-1);
}

void WantedSystem::AddLevel(int Amount) {
  // The size is cast before the subtraction, so an empty list gives -1, raised to 0, and the
  // clamp's bounds stay in order.
  const int highest = std::max(0, int(wantedStars.size()) - 1);
  WantedLevel = std::clamp(WantedLevel + Amount, 0, highest);
  HeatLossTimestamp = float(WantedLevel) * 10;
}

void WantedSystem::PoliceTurnedOn(const Ref<SceneObject>& target) {
  const GameManager* hub = GameManager::Find(scene());
  if (!hub || !hub->IsThePlayer(target)) return;
  // Only a level of 0 is raised, so repeated calls during a chase neither add levels nor restart
  // the countdown.
  if (WantedLevel <= 0) AddLevel(1);
}

// The countdown keeps its old value, which does no harm: OnFrame ignores it at level 0 and the
// next AddLevel sets it anew.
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
