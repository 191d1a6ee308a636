// The balance and its flying indicators.

#include <gtest/gtest.h>

#include "economy/cash_man.h"
#include "platform/view/ui.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// Checks how a cash change reaches the stored balance: a credit is added when its flying indicator
// arrives, while a debit is taken as soon as it is spawned. The fixture reads and writes the
// "TotalCash" preference directly, so tests can set a balance and then see what the cash code does
// to it. A listener on the arrival event notes each amount with the balance at that moment, which
// exposes the order of notifying and crediting.
class CashTest : public testing::Test {
 protected:
  CashMan& cash() { return *w.hub().cashMan; }
  int balance() { return w.engine().preferences().GetInt("TotalCash"); }
  void SetBalance(int v) { w.engine().preferences().SetInt("TotalCash", v); }
  // Counts arrivals and the balance each listener saw.
  struct Listener {
    std::vector<int> amounts;
    std::vector<int> balances;
    Preferences* store;
    void Heard(int amount) {
      amounts.push_back(amount);
      balances.push_back(store->GetInt("TotalCash"));
    }
  };
  GameWorld w;
};

TEST_F(CashTest, TheBalanceIsTheStoreAndShowsWithItsSign) {
  EXPECT_FALSE(cash().IsMoneyAvailable());
  w.Step();
  EXPECT_EQ(cash().CashText->text, "0");
  SetBalance(1);
  EXPECT_TRUE(cash().IsMoneyAvailable());
  SetBalance(5);
  // The debit may take the balance below zero: 5 - 10 is stored as -5, with no clamp at 0.
  cash().SpawnDeductCashUI({100, 100, 0}, -10);
  EXPECT_EQ(balance(), -5);
  EXPECT_FALSE(cash().IsMoneyAvailable());
  w.Step();
  EXPECT_EQ(cash().CashText->text, "-5");
  SetBalance(1250);
  w.Step();
  EXPECT_EQ(cash().CashText->text, "1,250");
}

TEST_F(CashTest, ACreditArrivesOnTheFirstFramePastHalfASecondAfterItsListeners) {
  Listener l{{}, {}, &w.engine().preferences()};
  cash().cashChange.Add(&l, &Listener::Heard);
  SetBalance(30);
  cash().SpawnCashUI({640, 100, 3}, 10);
  w.Step();  // the indicator starts: it arrives once more than 0.5 s have passed since then
  const float startedAt = w.time().Now();
  // The balance is checked before each step, so the loop ends right after the first frame later
  // than 0.5 s, and the credit must already be in by then.
  while (w.time().Now() <= startedAt + 0.5f) {
    EXPECT_EQ(balance(), 30);
    w.Step();
  }
  EXPECT_EQ(balance(), 40);
  EXPECT_EQ(l.amounts, (std::vector<int>{10}));
  EXPECT_EQ(l.balances, (std::vector<int>{30}));  // the listener ran before the credit
  w.Advance(1);
  EXPECT_EQ(l.amounts.size(), 1u);  // once
  EXPECT_TRUE(w.scene().FindAll<CashUi>().empty());
}

TEST_F(CashTest, ADebitIsTakenAtOnceAndItsArrivalOnlyNotifies) {
  Listener l{{}, {}, &w.engine().preferences()};
  cash().cashChange.Add(&l, &Listener::Heard);
  SetBalance(100);
  cash().SpawnDeductCashUI({200, 300, 0}, -10);
  EXPECT_EQ(balance(), 90);
  w.Advance(1);
  // Had the arrival deducted again, this would read 80.
  EXPECT_EQ(balance(), 90);
  EXPECT_EQ(l.amounts, (std::vector<int>{-10}));
}

TEST_F(CashTest, BatchesSpawnOneAtOnceThenOneEveryInterval) {
  struct Case {
    int count;
    int afterCall;     // indicators spawned within the call
    int after0_45;     // … by 0.45 s
    int after1;        // … by 1 s
  };
  // With ten at 0.1 s apart, spawns fall at 0, 0.1, 0.2, 0.3 and 0.4 s, five by 0.45 s, and the
  // last at 0.9 s.
  for (auto [count, atCall, at045, at1] : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{10, 1, 5, 10}}) {
    SCOPED_TRACE(count);
    GameWorld g;
    SceneObject& holder = g.Create("holder");
    CashMan& c = *g.hub().cashMan;
    int spawned = 0;
    const size_t before = g.scene().FindAll<CashUi>().size();
    auto countNow = [&] { return int(g.scene().FindAll<CashUi>().size() - before) + spawned; };
    (void)holder;
    c.MultipleSpawnDeductCashUi({10, 10, 0}, 0.1f, count, -10);
    EXPECT_EQ(countNow(), atCall);
    EXPECT_EQ(g.engine().preferences().GetInt("TotalCash"), -10 * atCall);
    g.Advance(0.45);
    // Indicators disappear on arrival, so later checks use the balance: five debits of 10 give
    // -50.
    EXPECT_EQ(g.engine().preferences().GetInt("TotalCash"), -10 * at045);
    g.Advance(0.55);
    EXPECT_EQ(g.engine().preferences().GetInt("TotalCash"), -10 * at1);
  }
}

}  // namespace
}  // namespace pq::test
