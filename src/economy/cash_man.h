#pragma once
// The cash balance and its flying indicators. The balance lives only in the preference store under
// "TotalCash": every read and every change goes to the store.

#include <map>

#include "economy/money_ledger.h"
#include "platform/engine.h"

namespace pq {

class CashMan;
class UiText;

// An indicator made one at a time, not by a timed batch.
inline constexpr int kNoCashBatch = -1;

// The stored balance: read and written back at once, so two arrivals in one frame each add their
// own amount. It saturates at the int range instead of wrapping.
int Balance(const Preferences& store);
// Saturates at the int range; returns what the balance could not take (0 almost always), which a
// caller with an economy books in CashFlows::refusedAtLimit.
[[nodiscard]] int64_t AddToBalance(Preferences& store, int amount);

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
  int Batch = kNoCashBatch;  // the timed batch that made it, if any

  void SetUp(int amount, Vec3 target, Ref<CashMan> cashMan, int batch = kNoCashBatch);
  void OnStart() override { T = time().Now() + kFlightSeconds; }
  // Arrives on the first tick past its half second: listeners first, then a credit. The credit is
  // made whatever the listeners or the CashMan do.
  void OnFrame() override;
  // A credit still flying when the scene goes is made then.
  void OnSceneEnd() override;
  bool settled() const { return settled_; }

  static void Reflect(TypeBuilder<CashUi>& t);

 private:
  void Settle();
  bool settled_ = false;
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
  CashFlows flows;  // what the scene's money did, for the ledger (money_ledger.h)

  // So the notification is never without a listener. The ledger starts from the stored balance.
  void OnStart() override {
    cashChange.Add(this, &CashMan::TheCashChange);
    flows.startingBalance = Balance();
  }
  void OnFrame() override { cashMan(); }

  bool IsMoneyAvailable() const { return Balance() > 0; }
  // Earned: flies from Pos to the balance display and is credited on arrival; credited at once
  // when no indicator can be made, so the money never depends on the HUD.
  void SpawnCashUI(Vec3 Pos, int Amount) { SpawnCashUI(Pos, Amount, kNoCashBatch); }
  // Spent: taken from the balance at once and flies away to DeductPos. The debit comes first, so
  // a missing indicator ends only the flight.
  void SpawnDeductCashUI(Vec3 DeductPos, int Amount) { SpawnDeductCashUI(DeductPos, Amount, kNoCashBatch); }
  // Both return the batch's id, which its indicators carry: while one of them arrives,
  // arrivingBatch() names it, so a listener can tell its own batch from other cash changes.
  int MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
  int MultipleSpawnDeductCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount);
  // The batch of the indicator whose arrival cashChange is reporting; kNoCashBatch otherwise.
  int arrivingBatch() const { return arrivingBatch_; }
  // An indicator arrives: cashChange with its amount, arrivingBatch() naming its batch meanwhile.
  void Arrive(int Amount, int batch);
  void TheCashChange(int /*Amount*/) {}
  // Refreshes the balance display.
  void cashMan();
  // Batches cut short (the scene goes, or this object is switched off and its routines stop) are
  // settled whole: what they were moving arrives.
  void OnSceneEnd() override { SettleBatches(); }
  void OnDisable() override { SettleBatches(); }

  int Balance() const;
  void AddToBalance(int amount);
  // What running batches have still to move, signed: credits to come and debits not yet made.
  int64_t BatchesOwed() const;

  static void Reflect(TypeBuilder<CashMan>& t);

 private:
  // What a running batch has still to move: Count steps of Amount.
  struct Batch {
    int Count = 0;
    int Amount = 0;
  };

  // Null when the indicator template or its HUD parent is missing (logged once per call).
  CashUi* SpawnIndicator(Vec3 from);
  void SpawnCashUI(Vec3 Pos, int Amount, int batch);
  void SpawnDeductCashUI(Vec3 DeductPos, int Amount, int batch);
  int StartBatch(int Count, int Amount);
  void SettleBatches();
  Routine _MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Batch);
  Routine _MultipleDeductSpawnCashUi(Vec3 Pos, float TimeDiff, int Batch);

  std::map<int, Batch> batches_;  // by id; a routine holds the id, never a pointer
  int nextBatch_ = 0;
  int arrivingBatch_ = kNoCashBatch;
};

}  // namespace pq
