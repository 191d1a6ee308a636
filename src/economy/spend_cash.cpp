#include "economy/spend_cash.h"

#include <cmath>

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/cash_man.h"
#include "economy/stacking.h"
#include "platform/camera.h"
#include "platform/number_format.h"
#include "platform/ui.h"

namespace pq {

void SpendCash::Reflect(TypeBuilder<SpendCash>& t) {
  t.Field("AmountText", &SpendCash::AmountText)
      .Field("Amount", &SpendCash::Amount)
      .Field("FillImg", &SpendCash::FillImg)
      .Field("gameManager", &SpendCash::gameManager)
      .Field("StartAmount", &SpendCash::StartAmount)
      .Field("timestamp", &SpendCash::timestamp)
      .Field("TheName", &SpendCash::TheName)
      .Field("spentCompleted", &SpendCash::spentCompleted);
}
void HealthCollect::Reflect(TypeBuilder<HealthCollect>& t) {
  t.Field("spendCash", &HealthCollect::spendCash).Field("ShowObj", &HealthCollect::ShowObj).Method("UseHealth", &HealthCollect::UseHealth);
}
void Bridge::Reflect(TypeBuilder<Bridge>& t) {
  t.Field("BridgeObj", &Bridge::BridgeObj).Field("SpendObj", &Bridge::SpendObj).Method("Unlock", &Bridge::Unlock);
}

const TypeRegistration<SpendCash> kSpendCashType;
const TypeRegistration<HealthCollect> kHealthCollectType;
const TypeRegistration<Bridge> kBridgeType;

namespace {
GameManager& Hub(Scene& scene) {
  return Required(GameManager::Find(scene));
}
}  // namespace

// --- the zone ------------------------------------------------------------------------------------

void SpendCash::OnStart() {
  StartAmount = Amount;
  ResetThis();
  gameManager = Ref<GameManager>(&Hub(scene()));
}

void SpendCash::ShowProgress() {
  FillImg->SetFillAmount(1 - Amount / StartAmount);
  AmountText->text = FormatN0(std::llround(Amount), engine().device().numberCulture());
}

void SpendCash::ResetThis() {
  // A stored 0 (a zone paid off exactly) reads as no record: the full price again.
  const float stored = TheName.empty() ? 0.0f : engine().preferences().GetFloat(TheName);
  Amount = stored == 0 ? StartAmount : stored;
  ShowProgress();
  object().SetActive(true);
}

void SpendCash::Booked() {
  if (Amount <= 0) {
    spentCompleted.Invoke();
    object().SetActive(false);
  }
  if (!TheName.empty()) engine().preferences().SetFloat(TheName, Amount);
}

bool SpendCash::CanSpendCash() {
  const float now = time().Now();
  if (!(now > timestamp) || Amount == 0) return false;
  GameManager& hub = *gameManager;
  Stacking* stack = hub.TheP->object().GetComponentInChildren<Stacking>();
  if (stack && !stack->Stack.empty()) {
    // The note books itself through Spend when it arrives, a second from now.
    stack->RemoveStack(Ref<SceneObject>(&object()), Stacking::SpendMoney::Spend, Ref<SpendCash>(this));
  } else if (CashMan& cash = *hub.cashMan; cash.IsMoneyAvailable()) {
    Amount -= kStep;
    FillImg->SetFillAmount(1 - Amount / StartAmount);
    const Vec3 screen = Required(Camera::Main(scene())).WorldToScreenPoint(node().position());
    cash.SpawnDeductCashUI(screen, -kStep);
    AmountText->text = FormatN0(std::llround(Amount), engine().device().numberCulture());
    Booked();
  }
  // A step that paid nothing still counts.
  timestamp = now + kStepSeconds;
  return true;
}

void SpendCash::Spend(int _Amount) {
  Amount -= float(_Amount);
  ShowProgress();
  Booked();
}

// --- purchases -----------------------------------------------------------------------------------

void HealthCollect::UseHealth() {
  Health& health = Required(Hub(scene()).TheP->GetComponent<Health>());
  health._Health = health.ConstHealth;
  StartRoutine(Respawn());
}

Routine HealthCollect::Respawn() {
  ShowObj->SetActive(false);
  co_await Wait(kRechargeSeconds);
  ShowObj->SetActive(true);
  spendCash->ResetThis();
}

std::string Bridge::Key() const { return "Bridge" + std::to_string(node().siblingIndex()); }

void Bridge::Show(bool unlocked) {
  BridgeObj->SetActive(unlocked);
  SpendObj->SetActive(!unlocked);
}

void Bridge::OnStart() { Show(engine().preferences().GetInt(Key()) == 1); }

void Bridge::Unlock() {
  engine().preferences().SetInt(Key(), 1);
  Show(true);
}

}  // namespace pq
