/*
 * Moves money between the stored balance and the HUD. A credit sends out an indicator and reaches
 * the balance when that lands, while a debit changes the balance first and its indicator only
 * shows it. Timed batches repeat either kind from a routine and keep their outstanding steps in
 * batches_, so money still to move can be counted or settled early. Amounts are signed: positive
 * earns, negative spends.
 */
#include "economy/cash_man.h"

#include <algorithm>
#include <limits>

#include "economy/atm.h"
#include "platform/services/number_format.h"
#include "platform/view/ui.h"

namespace pq {

void CashUi::Reflect(TypeBuilder<CashUi>& t) {
  t.Field("Target", &CashUi::Target).Field("T", &CashUi::T).Field("Amount", &CashUi::Amount).Field("cashMan1", &CashUi::cashMan1);
}

void CashMan::Reflect(TypeBuilder<CashMan>& t) {
  t.Field("CashText", &CashMan::CashText)
      .Field("CashUiPref", &CashMan::CashUiPref)
      .Field("CashSpawnPos", &CashMan::CashSpawnPos)
      .Field("CashTarget", &CashMan::CashTarget)
      .Field("Holder", &CashMan::Holder);
}

const TypeRegistration<CashUi> kCashUiType;
const TypeRegistration<CashMan> kCashManType;

// --- the balance ---------------------------------------------------------------------------------

int Balance(const Preferences& store) { return store.GetInt(CashMan::kBalanceKey); }

int64_t AddToBalance(Preferences& store, int amount) {
  // Widened before adding, so the sum itself cannot overflow. With 2147483640 stored and 10 added,
  // the store gets 2147483647 and 3 is returned.
  const int64_t sum = int64_t(Balance(store)) + amount;
  const int64_t saturated = std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  store.SetInt(CashMan::kBalanceKey, int(saturated));
  return sum - saturated;
}

// --- the indicator -------------------------------------------------------------------------------

void CashUi::SetUp(int amount, Vec3 target, Ref<CashMan> cashMan, int batch) {
  cashMan1 = cashMan;
  Batch = batch;
  Amount = amount;
  Target = target;
}

void CashUi::Settle() {
  // Set before any money moves, so OnSceneEnd cannot credit the same indicator again.
  settled_ = true;
  // A debit was already taken in SpawnDeductCashUI; only a credit is still due.
  if (Amount <= 0) return;
  if (CashMan* cash = cashMan1.get()) {
    cash->AddToBalance(Amount);
  } else {
    (void)pq::AddToBalance(engine().preferences(), Amount);  // no cash manager: no economy to book in
  }
}

void CashUi::OnFrame() {
  if (!settled_ && T < time().Now()) {
    scene().Destroy(object());  // at the end of the frame
    // Listeners run before the credit and see the balance without it. The credit does not depend
    // on them: a listener that fails ends alone, and even then the amount is booked.
    try {
      if (CashMan* cash = cashMan1.get()) cash->Arrive(Amount, Batch);
    } catch (...) {
      Settle();
      throw;
    }
    Settle();
  }
  // Covers a share of the remaining distance: a 0.02 s frame moves 10 %. From 0.2 s up the share
  // is held at 1, so a slow frame lands on Target instead of passing it.
  const float k = std::clamp(time().deltaTime * 5, 0.0f, 1.0f);
  const Vec3 at = node().position();
  node().SetPosition(at + (Target - at) * k);
}

void CashUi::OnSceneEnd() {
  if (!settled_) Settle();
}

// --- the manager ---------------------------------------------------------------------------------

int CashMan::Balance() const { return pq::Balance(engine().preferences()); }

// The pq:: is needed: inside the class the plain name finds this member, not the store function.
void CashMan::AddToBalance(int amount) { flows.refusedAtLimit += pq::AddToBalance(engine().preferences(), amount); }

void CashMan::cashMan() { CashText->text = FormatN0(Balance(), engine().device().numberCulture()); }

CashUi* CashMan::SpawnIndicator(Vec3 from) {
  CashUi* made = nullptr;
  engine().Guarded(*this, "cash indicator", [&] {
    SceneObject& copy = scene().Instantiate(CashUiPref, &*CashSpawnPos);
    copy.node().SetPosition(from);
    // Assigned last, so a step that fails earlier leaves null and the caller does without an
    // indicator.
    made = &Required(copy.GetComponent<CashUi>());
  });
  return made;
}

void CashMan::Arrive(int Amount, int batch) {
  struct Restore {
    int& slot;
    int old;
    ~Restore() { slot = old; }
  } restore{arrivingBatch_, arrivingBatch_};
  // Restore puts the old value back even when a listener throws, and an arrival nested in another
  // returns to the outer batch's id.
  arrivingBatch_ = batch;
  cashChange.Invoke(Amount);
}

void CashMan::SpawnCashUI(Vec3 Pos, int Amount, int batch) {
  CashUi* indicator = CashTarget ? SpawnIndicator(Pos) : nullptr;
  if (!indicator) {
    AddToBalance(Amount);
    return;
  }
  indicator->SetUp(Amount, CashTarget->position(), Ref<CashMan>(this), batch);
}

void CashMan::SpawnDeductCashUI(Vec3 DeductPos, int Amount, int batch) {
  AddToBalance(Amount);  // spent at once; nothing stops the balance going below 0
  if (!CashTarget) return;
  if (CashUi* indicator = SpawnIndicator(CashTarget->position())) indicator->SetUp(Amount, DeductPos, Ref<CashMan>(this), batch);
}

int CashMan::StartBatch(int Count, int Amount) {
  const int id = nextBatch_++;
  // The entry must exist before the routine starts, because the routine finds its work only by
  // this id.
  batches_[id] = Batch{Count, Amount};
  return id;
}

int CashMan::MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  const int id = StartBatch(Count, Amount);
  StartRoutine(_MultipleSpawnCashUi(Pos, TimeDiff, id));
  return id;
}

int CashMan::MultipleSpawnDeductCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  const int id = StartBatch(Count, Amount);
  StartRoutine(_MultipleDeductSpawnCashUi(Pos, TimeDiff, id));
  return id;
}

// The count goes down before the step's own call, so a step that fails is not paid twice at the
// end of the scene.
Routine CashMan::_MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int id) {
  // Looked up afresh after each wait, since SettleBatches may have emptied the map meanwhile; a
  // missing entry ends the loop.
  for (auto it = batches_.find(id); it != batches_.end() && it->second.Count > 0; it = batches_.find(id)) {
    --it->second.Count;
    SpawnCashUI(Pos, it->second.Amount, id);
    co_await Wait(TimeDiff);
  }
  batches_.erase(id);
}

Routine CashMan::_MultipleDeductSpawnCashUi(Vec3 Pos, float TimeDiff, int id) {
  for (auto it = batches_.find(id); it != batches_.end() && it->second.Count > 0; it = batches_.find(id)) {
    --it->second.Count;
    SpawnDeductCashUI(Pos, it->second.Amount, id);
    co_await Wait(TimeDiff);
  }
  batches_.erase(id);
}

int64_t CashMan::BatchesOwed() const {
  int64_t owed = 0;
  // Three steps left of -10 add -30; the product is taken in 64 bits.
  for (const auto& entry : batches_) owed += int64_t(entry.second.Count) * entry.second.Amount;
  return owed;
}

void CashMan::SettleBatches() {
  constexpr int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
  for (const auto& [id, batch] : batches_) AddToBalance(int(std::clamp(int64_t(batch.Count) * batch.Amount, kLow, kHigh)));
  // Emptied so that a second call, as when OnDisable and OnSceneEnd both run, pays nothing more.
  batches_.clear();
}

}  // namespace pq
