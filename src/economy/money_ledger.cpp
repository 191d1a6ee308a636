#include "economy/money_ledger.h"

#include <vector>

#include "core/game_manager.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"

namespace pq {

namespace {

// Every component of the type in the scene, on inactive objects too: a vault of a hidden building
// or an indicator under a hidden HUD still holds money.
template <class T, class F>
void ForEveryOne(Scene& scene, F&& f) {
  std::vector<T*> found;
  for (const Node* root : scene.roots()) root->object().GetComponentsInChildren<T>(found, true);
  for (T* c : found) f(*c);
}

void CountNotes(Scene& scene, MoneyLedger& l) {
  ForEveryOne<CashObj>(scene, [&l](const CashObj& note) {
    if (note.booked()) return;  // its value is where it went; the object goes at the frame's end
    const bool parented = note.node().parent() != nullptr;
    if (note.IsCollecting) {
      (parented ? l.carried : l.inFlight) += CashObj::kValue;
    } else {
      (parented ? l.inVaults : l.loose) += CashObj::kValue;
    }
  });
}

void CountIndicators(Scene& scene, MoneyLedger& l) {
  // A debit is made when its indicator leaves; only a credit waits for its arrival.
  ForEveryOne<CashUi>(scene, [&l](const CashUi& ui) {
    if (!ui.settled() && ui.Amount > 0) l.inFlight += ui.Amount;
  });
}

}  // namespace

MoneyLedger TakeMoneyLedger(Scene& scene) {
  MoneyLedger l;
  const GameManager* hub = GameManager::Find(scene);
  const CashMan* cash = hub ? hub->cashMan.get() : nullptr;
  if (!cash) return l;
  l.flows = cash->flows;
  l.balance = cash->Balance();
  l.inFlight = cash->BatchesOwed();
  CountNotes(scene, l);
  CountIndicators(scene, l);
  return l;
}

std::string MoneyLedger::Describe() const {
  const auto term = [](const char* name, int64_t value) { return std::string(name) + " " + std::to_string(value); };
  return term("starting balance", flows.startingBalance) + " + " + term("notes created", flows.notesCreated) + " + " +
         term("refunded", flows.refunded) + " = " + std::to_string(Sources()) + "; " + term("balance", balance) +
         " + " + term("carried", carried) + " + " + term("loose", loose) + " + " + term("in vaults", inVaults) +
         " + " + term("in flight", inFlight) + " + " + term("paid into zones", flows.paidIntoZones) + " + " +
         term("billed", flows.billed) + " + " + term("notes lost", flows.notesLost) + " + " +
         term("refused at the limit", flows.refusedAtLimit) + " = " +
         std::to_string(Destinations()) + (Balances() ? "" : " (does not balance)");
}

}  // namespace pq
