#pragma once
// The cash balance and its flying indicators. The balance lives only in the preference store under
// "TotalCash": every read and every change goes to the store.

#include "platform/engine.h"

namespace pq {

class CashMan;
class UiText;

// A flying HUD element that settles one signed amount when it arrives.
class CashUi : public Component {
 public:
  static constexpr std::string_view kTypeName = "CashUi";
  using Base = Component;
  static constexpr float kFlightSeconds = 0.5f;

  Vec3 Target{0};   // screen point it moves towards, fixed at spawn
  float T = 0;      // game time of arrival
  int Amount = 0;
  Ref<CashMan> cashMan1;

  void SetUp(int amount, Vec3 target, Ref<CashMan> cashMan);
  void OnStart() override { T = time().Now() + kFlightSeconds; }
  // Arrives on the first tick past its half second: listeners first, then a credit.
  void OnFrame() override;

  static void Reflect(TypeBuilder<CashUi>& t);
};

class CashMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "CashMan";
  using Base = Component;
  static constexpr std::string_view kBalanceKey = "TotalCash";
  using CashChange = Notification<int>;

  Ref<UiText> CashText;
  TemplateRef CashUiPref;
  Ref<Node> CashSpawnPos;  // new indicators are placed under it
  Ref<Node> CashTarget;    // at the balance display
  Ref<SceneObject> Holder;  // the HUD group holding the balance display
  CashChange cashChange;

  // So the notification is never without a listener.
  void OnStart() override { cashChange.Add(this, &CashMan::TheCashChange); }
  void OnFrame() override { cashMan(); }

  bool IsMoneyAvailable() const { return Balance() > 0; }
  // Earned: flies from Pos to the balance display and is credited on arrival.
  void SpawnCashUI(Vec3 Pos, int Amount);
  // Spent: taken from the balance at once and flies away to DeductPos.
  void SpawnDeductCashUI(Vec3 DeductPos, int Amount);
  void MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
  void MultipleSpawnDeductCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
  void TheCashChange(int /*Amount*/) {}
  // Refreshes the balance display.
  void cashMan();

  int Balance() const;
  void AddToBalance(int amount);

  static void Reflect(TypeBuilder<CashMan>& t);

 private:
  CashUi& SpawnIndicator(Vec3 from);
  Routine _MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
  Routine _MultipleDeductSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
};

}  // namespace pq
