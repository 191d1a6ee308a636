#pragma once
// Spend zones and the purchases built on them: a bridge unlocked for good and a health refill that
// can be bought again 5 s later.

#include <string>

#include "platform/scene/component.h"

namespace pq {

class GameManager;
class UiImage;
class UiText;

class SpendCash : public Component {
 public:
  static constexpr std::string_view kTypeName = "SpendCash";
  using Base = Component;
  static constexpr float kStepSeconds = 0.1f;
  static constexpr int kStep = 10;
  // The prices a zone may ask. Up to 2^24 every whole number is exact in a float, so a price paid
  // down in steps and notes of 10 reaches 0; beyond it a step of 10 may not change the remainder
  // at all and the zone could never be paid off.
  static constexpr float kMaxPrice = 16'777'216;

  Ref<UiText> AmountText;
  float Amount = 1000;  // remaining; the designer's price until start
  Ref<UiImage> FillImg;
  Ref<GameManager> gameManager;
  float StartAmount = 0;
  float timestamp = 0;    // game time until which no further payment step is taken
  std::string TheName;    // preference key of the remaining amount; empty: not stored
  Event spentCompleted;

  void OnStart() override;
  // One payment step: a carried note, else 10 of balance. False when the zone was not ready.
  bool CanSpendCash();
  // Books an amount that has arrived, also into a zone that completed meanwhile; what the zone no
  // longer needs goes back to the balance.
  void Spend(int _Amount);
  // Reloads the remaining amount and shows the zone.
  void ResetThis();

  static void Reflect(TypeBuilder<SpendCash>& t);

 private:
  void ShowProgress();
  // The remaining amount the store holds, or the full price when it holds none that can be true.
  float StoredRemainder();
  // Takes `paid` off the remaining amount; completes and stores it.
  void Book(float paid);
  // Where the zone is on the HUD, for its cash indicators (the screen's centre without a camera).
  Vec3 ScreenPoint();
};

class HealthCollect : public Component {
 public:
  static constexpr std::string_view kTypeName = "HealthCollect";
  using Base = Component;
  static constexpr float kRechargeSeconds = 5;

  Ref<SpendCash> spendCash;
  Ref<SceneObject> ShowObj;

  // Bound in the scene to the zone's spentCompleted.
  void UseHealth();

  static void Reflect(TypeBuilder<HealthCollect>& t);

 private:
  void Refill();
  Routine Respawn();
};

class Bridge : public Component {
 public:
  static constexpr std::string_view kTypeName = "Bridge";
  using Base = Component;

  Ref<SceneObject> BridgeObj;
  Ref<SceneObject> SpendObj;

  void OnStart() override;
  // Bound in the scene to the bridge zone's spentCompleted.
  void Unlock();

  static void Reflect(TypeBuilder<Bridge>& t);

 private:
  std::string Key() const;
  void Show(bool unlocked);
};

}  // namespace pq
