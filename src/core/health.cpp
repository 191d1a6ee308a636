/*
 * Keeps health values, announces damage and death, and draws both health displays. ChangeHealth
 * pushes each change to the overhead bar and then to the listeners of damaged and died. The HUD
 * display takes no part in that path: it reads the player's Health again every frame, so resets
 * and heals show up without a notification. Both the overhead bar and the hurt flash are timed by
 * game-time stamps that their OnFrame compares with the current time.
 */
#include "core/health.h"

#include <algorithm>
#include <cmath>

#include "core/character.h"
#include "core/game_manager.h"
#include "platform/services/number_format.h"
#include "platform/view/camera.h"
#include "platform/view/ui.h"

namespace pq {

void HealthUi::Reflect(TypeBuilder<HealthUi>& t) {
  t.Field("healthText", &HealthUi::healthText)
      .Field("FillImg", &HealthUi::FillImg)
      .Field("ShowTimestamp", &HealthUi::ShowTimestamp);
}

void Health::Reflect(TypeBuilder<Health>& t) {
  t.Field("ConstHealth", &Health::ConstHealth)
      .Field("_Health", &Health::_Health)
      .Field("healthUi", &Health::healthUi)
      .Field("_Death", &Health::_Death);
}

void HealthMan::Reflect(TypeBuilder<HealthMan>& t) {
  t.Field("healthText", &HealthMan::healthText)
      .Field("FillImg", &HealthMan::FillImg)
      .Field("gameManager", &HealthMan::gameManager)
      .Field("HealthIcon", &HealthMan::HealthIcon)
      .Field("timePeriod", &HealthMan::timePeriod)
      .Field("timeSinceStart", &HealthMan::timeSinceStart)
      .Field("HurtUi", &HealthMan::HurtUi)
      .Field("HurtColor", &HealthMan::HurtColor)
      .Field("HurtTimestamp", &HealthMan::HurtTimestamp);
}

const TypeRegistration<HealthUi> kHealthUiType;
const TypeRegistration<Health> kHealthType;
const TypeRegistration<HealthMan> kHealthManType;

// --- Health --------------------------------------------------------------------------------------

void Health::ChangeHealth(float Amount, Ref<SceneObject> Attacker) {
  // Amount is added, so damage is negative. At 10 health, an Amount of -25 leaves -15 and raises
  // damaged, then _Death, then died. A further hit skips this block and raises only the last two,
  // so a body at 0 or below cannot be healed through here.
  if (_Health > 0) {
    _Health += Amount;
    // Only a display: a bar that is missing parts must not keep the damage from counting.
    RunStep("overhead bar", [&] {
      if (healthUi) healthUi->UpdateUi(GetHealthString(), _Health / ConstHealth);
    });
    damaged.Invoke(Amount, Attacker);
  }
  if (_Health <= 0) {
    // Raised again by every hit on a corpse; what listens must tolerate repeats.
    _Death.Invoke();
    died.Invoke(Attacker);
  }
}

std::string Health::GetHealthString() const { return FormatPlain(_Health) + "/" + FormatPlain(ConstHealth); }

// --- HealthUi ------------------------------------------------------------------------------------

void HealthUi::UpdateUi(std::string _T, float FillValue) {
  healthText->text = std::move(_T);
  // Each update restarts the second, so a bar under steady hits stays up.
  ShowTimestamp = time().Now() + 1;
  object().SetActive(true);
  FillImg->SetFillAmount(FillValue);
}

void HealthUi::OnFrame() {
  if (Camera* camera = Camera::Main(scene())) node().LookAt(camera->node().position());
  if (time().Now() > ShowTimestamp) object().SetActive(false);
}

// --- HealthMan -----------------------------------------------------------------------------------

void HealthMan::ShowDamageUi() {
  HurtUi->color = HurtColor;
  // ShowDamageUi only sets the colour and the end time; FadeHurtFlash does the fading and switches
  // the object off.
  HurtTimestamp = time().Now() + 0.5f;
  HurtUi->object().SetActive(true);
}

void HealthMan::UpdateUi(std::string _T, float FillValue) {
  healthText->text = std::move(_T);
  FillImg->SetFillAmount(FillValue);
}

void HealthMan::OnFrame() {
  // Runs before the player check, so a flash still fades and ends while no player is set.
  FadeHurtFlash();
  GameManager& hub = *gameManager;
  if (!hub.TheP) return;
  const Health& health = Required(hub.TheP->GetComponent<Health>());
  BlinkIcon(health._Health);
  UpdateUi(health.GetHealthString(), health._Health / health.ConstHealth);
}

void HealthMan::FadeHurtFlash() {
  UiImage& flash = *HurtUi;
  if (HurtTimestamp > time().Now()) {
    // Removes a share of the remaining alpha: at 60 frames per second about a sixth each frame.
    // The clamp keeps a frame longer than 0.1 s from pushing alpha below zero.
    const float k = std::clamp(10 * time().deltaTime, 0.0f, 1.0f);
    flash.color.a += (0 - flash.color.a) * k;
  } else {
    flash.object().SetActive(false);
  }
}

void HealthMan::BlinkIcon(float health) {
  float alpha = 1;
  if (health <= 30) {
    // With a period of 0.3 the phase starts at 0.225, where the sine is -1; it crosses zero at 0.3
    // and reaches full alpha at 0.375. Above 30 health the icon is solid and the phase stands
    // still.
    alpha = Sin(6.2831855f / timePeriod * timeSinceStart);  // the phase before this frame
    timeSinceStart += time().deltaTime;
  }
  // Written as computed: a negative alpha draws as fully transparent. The icon is found also while
  // the HUD is hidden (the player lies dead), so the blink phase carries on unbroken.
  Required(HealthIcon->object().GetComponentInChildren<UiImage>(true)).color.a = alpha;
}

}  // namespace pq
