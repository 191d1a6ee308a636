// The game's own count of its loop: each step counted once where it happens, and only when it
// really happened (a bill closed by paying, an advert watched to its end, a vault rather than a
// cage).

#include <gtest/gtest.h>

#include "buildings/security_door.h"
#include "core/ui_manager.h"
#include "economy/atm.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "law/gameover_screens.h"
#include "platform/services/house_ads.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "support/game_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The block with the stack driven by hand (the vicinity sensor would pick notes up and deposit
// them itself) and nobody roaming.
class LoopCountsTest : public testing::Test {
 protected:
  void SetUp() override {
    w.engine().preferences().SetInt("TotalCash", 500);
    w.Advance(0.2);
  }
  int Count(LoopStep step) { return w.hub().loopCounts[step]; }
  Stacking& stack() { return PlayerStack(w); }
  SpendCash& zone(const char* name) { return Required(w.Find(name).GetComponent<SpendCash>()); }
  void Carry(int notes) { CarryNotes(w, notes, [&] { w.Step(); }); }
  void Lean(SpendCash& z, double seconds) {
    for (double t = 0; t < seconds; t += TestWorld::kFrame) {
      z.CanSpendCash();
      w.Step();
    }
  }
  SceneObject& MachineSlot() { return Required(w.Find("CashMachine").GetComponent<Atm>()).CollectPos->object(); }
  void Deposit(SceneObject& slot) { stack().RemoveStack(Ref<SceneObject>(&slot), Stacking::SpendMoney::Save, {}); }
  // Kills the player (by a cop when `caught`) and runs on until its bill has counted up to 100.
  GameoverScreen& DieAndCountTheBill(bool caught) {
    GameoverScreen& screen = DieAndOpenTheBill(w, caught, [&] { w.Step(); });
    w.Advance(1.6);
    EXPECT_EQ(screen.Bill, 100);
    return screen;
  }
  GameWorld w{[](GameWorld& g) {
    GameWorld::Unpopulated(g);
    g.Find("PathChecker").SetActive(false);
  }};
};

TEST_F(LoopCountsTest, ADepositIsOneVisitToAMachineHoweverManyNotesItBanks) {
  struct Case {
    float gap;       // game seconds between two notes sent into the same machine
    int visits;      // deposits counted for the two notes
  };
  for (auto [gap, visits] : {Case{0, 1}, Case{0.5f, 1}, Case{1.5f, 2}}) {
    SCOPED_TRACE(gap);
    w.Advance(2);  // apart from the case before
    const int before = Count(LoopStep::Deposit);
    const int balance = w.engine().preferences().GetInt("TotalCash");
    Carry(2);
    Deposit(MachineSlot());
    w.Advance(gap);
    Deposit(MachineSlot());
    EXPECT_EQ(Count(LoopStep::Deposit) - before, visits);
    w.Advance(2);
    EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), balance + 20);  // both banked
  }
  // Another machine straight after is another visit; a send with nothing carried is none.
  const int before = Count(LoopStep::Deposit);
  Carry(2);
  Deposit(MachineSlot());
  Deposit(w.Find("HealthZone"));
  EXPECT_EQ(Count(LoopStep::Deposit) - before, 2);
  w.Advance(2);
  Deposit(MachineSlot());
  EXPECT_EQ(Count(LoopStep::Deposit) - before, 2);
}

TEST_F(LoopCountsTest, ARefillCountsEachPurchaseAndNothingBeforeItIsPaidFor) {
  SpendCash& health = zone("HealthZone");
  Lean(health, 0.25);  // part of the price only
  EXPECT_EQ(Count(LoopStep::RefillBought), 0);
  Lean(health, 2);
  EXPECT_EQ(Count(LoopStep::RefillBought), 1);
  w.Advance(5.5);  // recharged
  Lean(health, 2);
  EXPECT_EQ(Count(LoopStep::RefillBought), 2);
  EXPECT_EQ(Count(LoopStep::BridgePaid), 0);
}

TEST_F(LoopCountsTest, ABridgeCountsOnceAlthoughItsZoneCompletesAgainForLateNotes) {
  SpendCash& bridge = zone("BridgeZone");
  Carry(25);
  Lean(bridge, 4);
  EXPECT_EQ(bridge.Amount, 0);
  EXPECT_EQ(Count(LoopStep::BridgePaid), 1);
  bridge.spentCompleted.Invoke();  // as a note that lands after the price was paid does
  EXPECT_EQ(Count(LoopStep::BridgePaid), 1);
  EXPECT_EQ(Count(LoopStep::RefillBought), 0);
  EXPECT_EQ(Count(LoopStep::Deposit), 0);  // notes paid into a zone are no deposit
}

TEST_F(LoopCountsTest, AVaultCountsOnceAndACageDoorIsNoVault) {
  SecurityDoor& vault = Required(w.Find("VaultDoor").GetComponent<SecurityDoor>());
  SecurityDoor& cage = Required(w.Find("CageDoor").GetComponent<SecurityDoor>());
  cage.Destroy();
  EXPECT_EQ(Count(LoopStep::VaultOpened), 0);
  vault.Destroy();
  vault.Destroy();  // its health raises the death on every further hit
  EXPECT_EQ(Count(LoopStep::VaultOpened), 1);
  w.Step();
  vault.ResetObj();
  w.Step();
  vault.Destroy();  // blown again after the bank restocked
  EXPECT_EQ(Count(LoopStep::VaultOpened), 2);
}

TEST_F(LoopCountsTest, ABillCountsWhenPaidOnEitherScreenOnce) {
  for (bool caught : {false, true}) {
    SCOPED_TRACE(caught);
    const int before = Count(LoopStep::BillPaid);
    GameoverScreen& bill = DieAndCountTheBill(caught);
    EXPECT_EQ(Count(LoopStep::BillPaid), before);  // the money went, but nothing was paid yet
    Click(*bill.PayBillBtn);
    bill.PayBill();  // a second press on a closed bill
    EXPECT_EQ(Count(LoopStep::BillPaid), before + 1);
    w.Advance(4);  // the interstitial after paying comes and goes
    EXPECT_EQ(Count(LoopStep::AdvertWatched), 0);
  }
}

TEST_F(LoopCountsTest, ARewardedAdvertCountsWhenWatchedToItsEndAndNotWhenClosedEarly) {
  auto& network = dynamic_cast<HouseAdNetwork&>(w.engine().ads());
  network.SetAutoViewer(false);
  GameoverScreen& bill = DieAndCountTheBill(false);
  ASSERT_TRUE(bill.EscapeBtn->interactable);
  Click(*bill.EscapeBtn);
  w.Advance(1);
  ASSERT_NE(network.shown(), nullptr);
  network.CloseShown();
  w.Advance(AdService::kRewardSeconds + 1);
  EXPECT_EQ(Count(LoopStep::AdvertWatched), 0);
  EXPECT_EQ(w.player().failReason, Character::FailReason::Died);  // no reward, the bill still open

  w.Advance(2);  // a fresh one has loaded
  Click(*bill.EscapeBtn);
  w.Advance(AdService::kRewardSeconds + 0.5);
  EXPECT_EQ(Count(LoopStep::AdvertWatched), 1);
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  EXPECT_EQ(Count(LoopStep::BillPaid), 0);  // escaping is not paying
}

}  // namespace
}  // namespace pq::test
