#include "economy/spend_cash.h"

#include <algorithm>
#include <cmath>

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/cash_man.h"
#include "economy/stacking.h"
#include "platform/services/number_format.h"
#include "platform/view/camera.h"
#include "platform/view/ui.h"

namespace pq {

void SpendCash::Reflect(TypeBuilder<SpendCash>& t) {
  t.Field("AmountText", &SpendCash::AmountText)
      .Field("Amount", &SpendCash::Amount, FloatRange{0, kMaxPrice})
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

float SpendCash::StoredRemainder() {
  if (TheName.empty()) return StartAmount;
  const float stored = engine().preferences().GetFloat(TheName);
  // A stored 0 (a zone paid off exactly) reads as no record: the full price again.
  if (stored == 0) return StartAmount;
  // An edited or damaged store must not re-arm the zone at a price it never had.
  if (!std::isfinite(stored) || stored < 0 || stored > StartAmount) {
    engine().log().Warn(TheName + ": stored remaining amount " + std::to_string(stored) + " is outside 0.." +
                        std::to_string(StartAmount) + "; the zone asks its full price");
    return StartAmount;
  }
  return stored;
}

void SpendCash::ResetThis() {
  Amount = StoredRemainder();
  ShowProgress();
  object().SetActive(true);
}

void SpendCash::Book(float paid) {
  Amount -= paid;
  // The display is the only part that may be missing; the booking below must happen regardless.
  engine().Guarded(*this, "zone display", [this] { ShowProgress(); });
  if (Amount <= 0) {
    spentCompleted.Invoke();
    object().SetActive(false);
  }
  if (!TheName.empty()) engine().preferences().SetFloat(TheName, Amount);
}

Vec3 SpendCash::ScreenPoint() {
  if (const Camera* camera = Camera::Main(scene())) return camera->WorldToScreenPoint(node().position());
  const Screen& screen = engine().screen();
  return Vec3(screen.width * 0.5f, screen.height * 0.5f, 0);
}

bool SpendCash::CanSpendCash() {
  const float now = time().Now();
  if (!(now > timestamp) || Amount == 0) return false;
  GameManager& hub = *gameManager;
  Stacking* stack = hub.TheP->object().GetComponentInChildren<Stacking>();
  // Notes already on their way will book themselves; once they cover the rest, nothing more is
  // taken, so a zone is never paid more than its price.
  const float owed = Amount - float(stack ? stack->NotesInFlightTo(*this) * kStep : 0);
  if (owed <= 0) return false;
  if (stack && !stack->Stack.empty()) {
    // The note books itself through Spend when it arrives, a second from now.
    stack->RemoveStack(Ref<SceneObject>(&object()), Stacking::SpendMoney::Spend, Ref<SpendCash>(this));
  } else if (CashMan& cash = *hub.cashMan; cash.IsMoneyAvailable()) {
    const int step = std::min(kStep, int(std::ceil(owed)));
    // Paid first, booked after: a step that fails half-way must not give the zone money for free.
    cash.SpawnDeductCashUI(ScreenPoint(), -step);
    cash.flows.paidIntoZones += step;
    Book(float(step));
  }
  // A step that paid nothing still counts.
  timestamp = now + kStepSeconds;
  return true;
}

void SpendCash::Spend(int _Amount) {
  // Only what is still owed is taken; the rest of the note goes back to the balance.
  const float taken = std::clamp(float(_Amount), 0.0f, std::max(Amount, 0.0f));
  CashMan* cash = gameManager ? gameManager->cashMan.get() : nullptr;
  const int change = std::max(0, int(std::floor(float(_Amount) - taken)));
  if (change > 0) {
    if (cash) {
      cash->SpawnCashUI(ScreenPoint(), change);
    } else {
      (void)AddToBalance(engine().preferences(), change);  // no cash manager: no economy to book in
    }
  }
  // What the zone kept of the note, fractions of a price included.
  if (cash) cash->flows.paidIntoZones += _Amount - change;
  Book(taken);
}

// --- purchases -----------------------------------------------------------------------------------

void HealthCollect::UseHealth() {
  GameManager::RaiseLoopStep(scene(), LoopStep::RefillBought);
  // The point recharges whatever becomes of the refill itself.
  engine().Guarded(*this, "health refill", [this] { Refill(); });
  StartRoutine(Respawn());
}

void HealthCollect::Refill() {
  Character& player = *Hub(scene()).TheP;
  // A refill paid for by a note that landed after the player died does nothing: the respawn
  // restores full health anyway, and a body brought back to health would take notes again.
  if (player.IsDead) return;
  Health& health = Required(player.GetComponent<Health>());
  if (health._Health <= 0) return;
  health._Health = health.ConstHealth;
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
  // A zone raises its completion again for each late note; the bridge is paid for once.
  if (engine().preferences().GetInt(Key()) != 1) GameManager::RaiseLoopStep(scene(), LoopStep::BridgePaid);
  engine().preferences().SetInt(Key(), 1);
  Show(true);
}

}  // namespace pq
