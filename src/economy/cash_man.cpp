#include "economy/cash_man.h"

#include <algorithm>

#include "economy/atm.h"
#include "platform/number_format.h"
#include "platform/ui.h"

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
const TypeRegistration<Atm> kAtmType;

// --- the indicator -------------------------------------------------------------------------------

void CashUi::SetUp(int amount, Vec3 target, Ref<CashMan> cashMan) {
  cashMan1 = cashMan;
  Amount = amount;
  Target = target;
}

void CashUi::OnFrame() {
  if (T < time().Now()) {
    CashMan& cash = *cashMan1;
    // Listeners run before the credit: they see the balance without this amount.
    cash.cashChange.Invoke(Amount);
    if (Amount > 0) cash.AddToBalance(Amount);
    scene().Destroy(object());  // at the end of the frame, so this runs once
  }
  const float k = std::clamp(time().deltaTime * 5, 0.0f, 1.0f);
  const Vec3 at = node().position();
  node().SetPosition(at + (Target - at) * k);
}

// --- the balance ---------------------------------------------------------------------------------

int CashMan::Balance() const { return engine().preferences().GetInt(kBalanceKey); }

void CashMan::AddToBalance(int amount) {
  // Read and written back at once: two arrivals in one frame each add their own amount.
  Preferences& store = engine().preferences();
  store.SetInt(kBalanceKey, store.GetInt(kBalanceKey) + amount);
}

void CashMan::cashMan() { CashText->text = FormatN0(Balance(), engine().device().numberCulture()); }

CashUi& CashMan::SpawnIndicator(Vec3 from) {
  SceneObject& copy = scene().Instantiate(CashUiPref, &*CashSpawnPos);
  copy.node().SetPosition(from);
  return Required(copy.GetComponent<CashUi>());
}

void CashMan::SpawnCashUI(Vec3 Pos, int Amount) {
  const Vec3 target = CashTarget->position();
  SpawnIndicator(Pos).SetUp(Amount, target, Ref<CashMan>(this));
}

void CashMan::SpawnDeductCashUI(Vec3 DeductPos, int Amount) {
  SpawnIndicator(CashTarget->position()).SetUp(Amount, DeductPos, Ref<CashMan>(this));
  AddToBalance(Amount);  // spent at once; nothing stops the balance going below 0
}

void CashMan::MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  StartRoutine(_MultipleSpawnCashUi(Pos, TimeDiff, Count, Amount));
}

void CashMan::MultipleSpawnDeductCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  StartRoutine(_MultipleDeductSpawnCashUi(Pos, TimeDiff, Count, Amount));
}

Routine CashMan::_MultipleSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  for (; Count > 0; --Count) {
    SpawnCashUI(Pos, Amount);
    co_await Wait(TimeDiff);
  }
}

Routine CashMan::_MultipleDeductSpawnCashUi(Vec3 Pos, float TimeDiff, int Count, int Amount) {
  for (; Count > 0; --Count) {
    SpawnDeductCashUI(Pos, Amount);
    co_await Wait(TimeDiff);
  }
}

}  // namespace pq
