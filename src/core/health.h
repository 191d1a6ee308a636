#pragma once
// Health and damage, the overhead bar and the player's HUD health display. Every damage goes
// through Health::ChangeHealth.

#include <string>

#include "platform/scene/component.h"

namespace pq {

class GameManager;
class UiImage;
class UiText;

// The overhead bar: its own scene object is the bar, shown for a second after each hit.
class HealthUi : public Component {
 public:
  static constexpr std::string_view kTypeName = "HealthUi";
  using Base = Component;

  Ref<UiText> healthText;
  Ref<UiImage> FillImg;
  float ShowTimestamp = 0;  // game time until which the bar stays visible

  void UpdateUi(std::string _T, float FillValue);
  // Faces the main camera; hides itself once its second is up.
  void OnFrame() override;

  static void Reflect(TypeBuilder<HealthUi>& t);
};

class Health : public Component {
 public:
  static constexpr std::string_view kTypeName = "Health";
  using Base = Component;

  float ConstHealth = 100;
  float _Health = 100;  // not clamped: heals beyond full, falls far below 0
  Ref<HealthUi> healthUi;
  Event _Death;  // raised by every damage call that finds the health at 0 or below

  // Whoever owns this body reacts through these, subscribing in its OnCreate. `damaged` comes
  // with every change made while the health was above 0 (Amount, Attacker; the attacker may be
  // unset), after the overhead bar; `died` with every change that leaves it at 0 or below, after
  // _Death. A listener that fails ends alone.
  Notification<float, Ref<SceneObject>> damaged;
  Notification<Ref<SceneObject>> died;

  void ChangeHealth(float Amount, Ref<SceneObject> Attacker);
  // "health/full", never below "0/full".
  std::string GetHealthString() const;
  float GetHealthSlider() const { return _Health / ConstHealth; }
  void ResetHealth() { _Health = ConstHealth; }

  static void Reflect(TypeBuilder<Health>& t);

};

// The player's health in the HUD: text, bar, an icon that blinks while health is low and a red
// flash that fades after each hit.
class HealthMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "HealthMan";
  using Base = Component;

  Ref<UiText> healthText;
  Ref<UiImage> FillImg;
  Ref<GameManager> gameManager;
  Ref<UiImage> HealthIcon;
  float timePeriod = 0.3f;    // seconds of one blink
  float timeSinceStart = 0;   // blink phase; advances only while blinking
  Ref<UiImage> HurtUi;
  Color HurtColor{1, 0, 0, 1};
  float HurtTimestamp = 0;    // game time until which the flash fades

  // The blink starts from invisible: three quarters of a period, where the sine is −1.
  void OnStart() override { timeSinceStart = timePeriod * 3 * 0.25f; }
  void OnFrame() override;
  void ShowDamageUi();
  void UpdateUi(std::string _T, float FillValue);

  static void Reflect(TypeBuilder<HealthMan>& t);

 private:
  void FadeHurtFlash();
  void BlinkIcon(float health);
};

}  // namespace pq
