// The scene's money is always somewhere: checked frame by frame through a deposit, zone payments,
// a bill paid and one refunded, drops of the dead and of wrecks, a vault stocked and emptied, notes
// left to vanish; and through a run of the city with the play bot at the controls.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "app/run/run_driver.h"
#include "buildings/building.h"
#include "core/ui_manager.h"
#include "economy/atm.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "law/gameover_screens.h"
#include "population/npc.h"
#include "population/vehicle.h"
#include "support/game_steps.h"
#include "support/game_world.h"
#include "support/money_ledger_check.h"

namespace pq::test {
namespace {

// The block with the stack driven by hand and nobody roaming, starting with kStart in the store.
template <int kStart>
class LedgerAt : public testing::Test {
 protected:
  // The notes the block lies about with go first (as lost), so each case starts with none.
  void SetUp() override {
    for (CashObj* note : w.scene().FindAll<CashObj>()) w.scene().Destroy(note->object());
    Run(0.2);
    base = Ledger();
    ASSERT_EQ(base.loose + base.carried + base.inVaults + base.inFlight, 0);
  }
  int64_t Created() { return Ledger().flows.notesCreated - base.flows.notesCreated; }
  int64_t Lost() { return Ledger().flows.notesLost - base.flows.notesLost; }
  MoneyLedger Ledger() { return TakeMoneyLedger(w.scene()); }
  int balance() { return w.engine().preferences().GetInt("TotalCash"); }
  Stacking& stack() { return PlayerStack(w); }
  // Frames for `seconds`, the money checked after each; `each` runs before every frame.
  void Run(double seconds, const std::function<void()>& each = {}) {
    for (double t = 0; t < seconds; t += TestWorld::kFrame) {
      if (each) each();
      w.Step();
      // The first frame that loses track is the one worth reading; the rest would only repeat it.
      if (HasFailure()) continue;
      ASSERT_TRUE(MoneyAccountedFor(w.scene())) << "at " << w.time().gameTime << " s";
    }
  }
  void Carry(int notes) { CarryNotes(w, notes, [&] { Run(TestWorld::kFrame); }); }
  GameoverScreen& DieAndOpenTheBill(bool caught) {
    return test::DieAndOpenTheBill(w, caught, [&] { Run(TestWorld::kFrame); });
  }
  MoneyLedger base;
  GameWorld w{[](GameWorld& g) {
    GameWorld::Unpopulated(g);
    g.Find("PathChecker").SetActive(false);
    g.engine().preferences().SetInt("TotalCash", kStart);
  }};
};
using LedgerTest = LedgerAt<50>;
// A balance a few notes short of the top of the int range, where the store's balance saturates.
using SaturatedLedgerTest = LedgerAt<2'147'483'600>;

TEST_F(LedgerTest, ItNoticesMoneyFromNowhereAndMoneyGoneWithoutATrace) {
  ASSERT_TRUE(MoneyAccountedFor(w.scene()));
  EXPECT_EQ(Ledger().flows.startingBalance, 50);
  (void)AddToBalance(w.engine().preferences(), 10);  // a credit nothing paid for
  EXPECT_FALSE(MoneyAccountedFor(w.scene()));
  (void)AddToBalance(w.engine().preferences(), -20);  // a debit nothing received
  EXPECT_FALSE(MoneyAccountedFor(w.scene()));
  (void)AddToBalance(w.engine().preferences(), 10);
  EXPECT_TRUE(MoneyAccountedFor(w.scene()));
}

TEST_F(LedgerTest, ADepositMovesNotesFromTheBackThroughTheAirToTheBalance) {
  Carry(5);
  MoneyLedger l = Ledger();
  EXPECT_EQ(Created(), 50);
  EXPECT_EQ(l.carried, 50);
  SceneObject& slot = Required(w.Find("CashMachine").GetComponent<Atm>()).CollectPos->object();
  Run(0.1, [&] { stack().RemoveStack(Ref<SceneObject>(&slot), Stacking::SpendMoney::Save, {}); });
  l = Ledger();
  EXPECT_EQ(l.carried, 0);
  EXPECT_EQ(l.inFlight, 50);
  Run(2.5);
  l = Ledger();
  EXPECT_EQ(l.inFlight, 0);
  EXPECT_EQ(l.balance, 100);
  EXPECT_EQ(Lost(), 0);
}

TEST_F(SaturatedLedgerTest, ADepositBeyondTheTopOfTheBalanceIsBookedAsRefusedNotLost) {
  Carry(30);
  SceneObject& slot = Required(w.Find("CashMachine").GetComponent<Atm>()).CollectPos->object();
  Run(0.6, [&] { stack().RemoveStack(Ref<SceneObject>(&slot), Stacking::SpendMoney::Save, {}); });  // a note a frame
  Run(6);  // every note has glided in and every credit landed; the money checked each frame
  const MoneyLedger l = Ledger();
  EXPECT_EQ(l.carried + l.inFlight, 0);
  EXPECT_EQ(balance(), std::numeric_limits<int>::max());
  EXPECT_EQ(l.flows.refusedAtLimit, 2'147'483'600LL + 300 - std::numeric_limits<int>::max()) << l.Describe();
  EXPECT_EQ(Lost(), 0);
}

TEST_F(LedgerTest, ZonePaymentsFromNotesAndFromTheBalanceIncludingChangeAndADebtBelowZero) {
  struct Case {
    int notes;
    float price;
    int paid;        // what the zone kept
    int balanceEnd;
  };
  // From 50: notes first, the spare 5 of the third note back to the balance (55); then balance
  // steps, the last one taking 10 from 5 (any balance above 0 may pay a step) to leave −5.
  for (auto [notes, price, paid, end] : {Case{5, 25, 25, 55}, Case{0, 60, 60, -5}}) {
    SCOPED_TRACE(price);
    SpendCash& zone = Required(w.Find("BridgeZone").GetComponent<SpendCash>());
    zone.ResetThis();
    zone.Amount = price;
    const int64_t before = Ledger().flows.paidIntoZones;
    Carry(notes);
    Run(3, [&] { zone.CanSpendCash(); });
    Run(2);
    EXPECT_EQ(Ledger().flows.paidIntoZones - before, paid);
    EXPECT_EQ(balance(), end);
    stack().ReleaseMoney();
  }
}

TEST_F(LedgerTest, ABillTakesTheBalanceBelowZeroAndARefundGivesItBack) {
  Carry(3);  // dropped where the player dies, and left to vanish
  Run(1.1);  // on the back, no longer gliding there
  GameoverScreen& bill = DieAndOpenTheBill(false);
  Run(1.6);
  EXPECT_EQ(balance(), -50);
  MoneyLedger l = Ledger();
  EXPECT_EQ(l.flows.billed, 100);
  EXPECT_EQ(l.loose, 30) << l.Describe();
  Click(*bill.EscapeBtn);
  Run(AdService::kRewardSeconds + 2.5);
  l = Ledger();
  EXPECT_EQ(l.flows.refunded, 100);
  EXPECT_EQ(balance(), 50);
  Run(20);  // the dropped notes lie out their time
  l = Ledger();
  EXPECT_EQ(l.loose, 0);
  EXPECT_EQ(Lost(), 30);

  GameoverScreen& second = DieAndOpenTheBill(true);
  Run(1.6);
  Click(*second.PayBillBtn);
  Run(3);
  EXPECT_EQ(Ledger().flows.billed, 200);
  EXPECT_EQ(balance(), -50);
}

TEST_F(LedgerTest, TheDeadAndTheWrecksDropNotesThatArePickedUpOrLost) {
  SceneObject& body = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {4, 0.05f, 4},
                                            kIdentityRotation);
  Required(body.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  body.AddComponent<Npc>();
  SceneObject& car = w.scene().Instantiate(w.engine().resources().Load("Vehicles/Vehicle"), {10, 0, 10},
                                           kIdentityRotation);
  Run(0.1);
  Required(body.GetComponent<Health>()).ChangeHealth(-1000, {});
  Required(car.GetComponent<Health>()).ChangeHealth(-1000, {});
  EXPECT_TRUE(MoneyAccountedFor(w.scene())) << "at the drops";
  EXPECT_EQ(Created(), 150);
  Run(1);
  // Two of the notes onto the back; the rest lie until they vanish.
  int taken = 0;
  for (CashObj* note : w.scene().FindAll<CashObj>())
    if (taken < 2 && stack().AddStack(Ref<SceneObject>(&note->object()))) ++taken;
  ASSERT_EQ(taken, 2);
  Run(21);
  const MoneyLedger l = Ledger();
  EXPECT_EQ(l.carried, 20);
  EXPECT_EQ(l.loose, 0);
  EXPECT_EQ(Lost(), 130);
}

// The sea is no place to keep money: a loose note that sinks below the height at which people
// drown is lost in that frame, and none that is still within reach, or held, goes with it.
TEST_F(LedgerTest, ANoteThatSinksBelowTheDrowningHeightIsLostAtOnceAndNoOtherIs) {
  struct Case {
    const char* what;
    Vec3 at;
    bool held;  // kinematic, as a note on its way into a machine is
    bool lost;
  };
  const float deep = Character::kFallHeight;
  const Case cases[] = {
      {"loose, just below the line", {5, deep - 0.01f, 5}, false, true},
      {"loose, far below", {5, deep - 500, 5}, false, true},
      {"loose, a hand's breadth above the line", {5, deep + 0.05f, 5}, false, false},
      {"loose, in the water above the line", {5, deep + 0.5f, 5}, false, false},
      {"loose, on the street", {5, 0.3f, 5}, false, false},
      {"held, below the line", {5, deep - 1, 5}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t lostBefore = Lost();
    w.hub().SpawnCash(c.at, 1);
    const std::vector<CashObj*> made = w.scene().FindAll<CashObj>();
    ASSERT_EQ(made.size(), 1u);
    Ref<SceneObject> note(&made.front()->object());
    Required(note->GetComponent<PhysicsBody>()).isKinematic = c.held;
    // One frame of a free fall from rest takes a note well under a centimetre further down.
    Run(TestWorld::kFrame);
    EXPECT_EQ(!note, c.lost);
    EXPECT_EQ(Lost() - lostBefore, c.lost ? CashObj::kValue : 0);
    if (note) w.scene().Destroy(*note);
    Run(TestWorld::kFrame);
  }
}

// Someone who drowns drops the notes of any death, above the body; they sink after it, are lost
// one by one as they pass the line, and none is left lying out its time in the deep.
TEST_F(LedgerTest, TheNotesOfSomeoneWhoDrownedAreLostAsTheySink) {
  SceneObject& body = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {40, -11, 40},
                                            kIdentityRotation);
  Required(body.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  body.AddComponent<Npc>();
  Run(0.1);
  EXPECT_TRUE(Required(body.GetComponent<Character>()).IsDead);
  EXPECT_EQ(Created(), 50);
  Run(2);
  EXPECT_EQ(Lost(), 50);
  EXPECT_TRUE(w.scene().FindAll<CashObj>().empty());
}

TEST_F(LedgerTest, AVaultStocksNotesThatCountAsHeldUntilTakenAndDeposited) {
  Bank_Building& bank = Required(w.scene().FindAll<Bank_Building>().front());
  bank.RefreshBuilding();
  Run(0.6);
  MoneyLedger l = Ledger();
  ASSERT_GT(l.inVaults, 0);
  EXPECT_EQ(l.inVaults, Created());
  int taken = 0;
  for (CashObj* note : w.scene().FindAll<CashObj>())
    if (stack().AddStack(Ref<SceneObject>(&note->object()))) ++taken;
  ASSERT_GT(taken, 0);
  Run(0.1);
  l = Ledger();
  EXPECT_EQ(l.carried, taken * 10);
  EXPECT_EQ(l.inVaults + l.carried, Created());
}

// The city with the current play bot at the controls, pressing the HUD as a player would; the
// money is checked every 2 s of game time on the way and at the end.
TEST(LedgerInPlay, TheCityWithThePlayBotKeepsEveryUnitOfMoneyAccountedFor) {
  GameWorld w(GameWorld::kCityScene, [](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 40); });
  app::RunDriver bot(w.engine(), w.input(), 7);
  constexpr double kEvery = 2;
  double nextCheck = kEvery;
  constexpr double kMinutes = 3;
  while (w.time().gameTime < kMinutes * 60) {
    bot.Step();
    if (w.time().gameTime >= nextCheck) {
      if (!testing::Test::HasFailure()) ExpectMoneyAccountedFor(w.scene(), "after " + std::to_string(int(nextCheck)) + " s");
      nextCheck += kEvery;
    }
  }
  ExpectMoneyAccountedFor(w.scene(), "at the end");
  const MoneyLedger l = TakeMoneyLedger(w.scene());
  EXPECT_GT(l.flows.notesCreated, 0) << l.Describe();  // the run moved money at all
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
