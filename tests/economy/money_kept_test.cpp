// Money is never lost: not to a zone that takes too much, a damaged store, a quit at the wrong
// moment, a listener that fails, a missing piece of HUD, or the int range.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "economy/atm.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "support/scratch_dir.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "platform/view/camera.h"
#include "support/game_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// Hears cash arrivals; with `needsIt` it also uses a reference nobody set.
class ArrivalCounter : public Component {
 public:
  static constexpr std::string_view kTypeName = "ArrivalCounter";
  using Base = Component;
  int heard = 0;
  Ref<SceneObject> needed;
  bool needsIt = false;
  void Heard(int) {
    ++heard;
    if (needsIt) needed->SetActive(true);
  }
};
const TypeRegistration<ArrivalCounter> kArrivalCounterType;

// The block scene with the stack driven by hand (the vicinity sensor would pick notes up itself).
class MoneyTest : public testing::Test {
 protected:
  void SetUp() override { w.Advance(0.2); }
  Preferences& store() { return w.engine().preferences(); }
  int balance() { return store().GetInt("TotalCash"); }
  Stacking& stack() { return PlayerStack(w); }
  SpendCash& zone(const char* name) { return Required(w.Find(name).GetComponent<SpendCash>()); }
  CashMan& cash() { return *w.hub().cashMan; }
  void Carry(int notes) { CarryNotes(w, notes, [&] { w.Step(); }); }
  // The player leans on the zone for `seconds`, a step every frame, as the controller's touches do.
  void Lean(SpendCash& z, double seconds) {
    for (double t = 0; t < seconds; t += TestWorld::kFrame) {
      z.CanSpendCash();
      w.Step();
    }
  }
  void DepositOne() {
    Atm& atm = Required(w.Find("CashMachine").GetComponent<Atm>());
    stack().RemoveStack(Ref<SceneObject>(&atm.CollectPos->object()), Stacking::SpendMoney::Save, {});
  }
  GameWorld w{[](GameWorld& g) { g.Find("PathChecker").SetActive(false); }};
};

TEST_F(MoneyTest, AZoneTakesNoMoreNotesThanItsPriceNeeds) {
  // The shipped bridge asks 200: twenty of thirty carried notes, and ten stay on the back.
  SpendCash& bridge = zone("BridgeZone");
  int completions = 0;
  bridge.spentCompleted.AddListener([&completions] { ++completions; });
  Carry(30);
  Lean(bridge, 5);
  EXPECT_EQ(stack().Stack.size(), 10u);
  EXPECT_EQ(bridge.Amount, 0);
  EXPECT_EQ(completions, 1);
  EXPECT_GE(store().GetFloat("BridgeZone0"), 0);
  EXPECT_EQ(store().GetInt("Bridge0"), 1);
}

TEST_F(MoneyTest, APriceThatIsNotWholeNotesTakesOnlyWhatIsOwed) {
  struct Case {
    int notes;
    int startBalance;
    int expectedBalance;  // after every note and indicator has landed
    size_t notesLeft;
  };
  // 25 from the balance: 10, 10 and the last 5. From notes: three leave, and the third's spare 5
  // comes back to the balance.
  for (auto [notes, start, expected, left] : {Case{0, 100, 75, 0}, Case{5, 0, 5, 2}}) {
    SCOPED_TRACE(notes);
    store().SetInt("TotalCash", start);
    SpendCash& z = zone("BridgeZone");
    z.ResetThis();
    z.Amount = 25;
    Carry(notes);
    Lean(z, 3);
    w.Advance(1);
    EXPECT_EQ(balance(), expected);
    EXPECT_EQ(z.Amount, 0);
    EXPECT_EQ(stack().Stack.size(), left);
    stack().ReleaseMoney();
  }
}

TEST_F(MoneyTest, AStoredRemainderOutsideThePriceIsNoRecord) {
  struct Case {
    float stored;
    float expected;
    int warnings;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (auto [stored, expected, warnings] :
       {Case{30, 30, 0}, Case{200, 200, 0}, Case{-80, 200, 1}, Case{std::nanf(""), 200, 1}, Case{inf, 200, 1},
        Case{-inf, 200, 1}, Case{1e30f, 200, 1}, Case{200.5f, 200, 1}}) {
    SCOPED_TRACE(stored);
    w.engine().log().Clear();
    store().SetFloat("BridgeZone0", stored);
    SpendCash& bridge = zone("BridgeZone");
    bridge.ResetThis();
    EXPECT_EQ(bridge.Amount, expected);
    int warned = 0;
    for (const LogLine& l : w.engine().log().Lines()) warned += l.level == LogLevel::Warn;
    EXPECT_EQ(warned, warnings);
  }
  // Re-armed at its full price, the zone completes on its twentieth balance step and stops there.
  store().SetFloat("BridgeZone0", -80);
  store().SetInt("TotalCash", 1000);
  SpendCash& bridge = zone("BridgeZone");
  bridge.ResetThis();
  Lean(bridge, 4);
  EXPECT_EQ(balance(), 800);
}

TEST_F(MoneyTest, WhatLeftTheStackOrTheBalanceIsSettledWhenTheSceneEnds) {
  store().SetInt("TotalCash", 100);
  Carry(3);
  DepositOne();                                    // a note gliding into the machine
  w.Advance(0.3);
  SpendCash& bridge = zone("BridgeZone");
  bridge.CanSpendCash();                           // a note gliding into the bridge's zone
  cash().SpawnCashUI({640, 100, 0}, 10);           // an indicator flying to the balance
  cash().MultipleSpawnCashUi({640, 100, 0}, 0.1f, 10, 10);  // a waived bill's refund under way
  w.Advance(0.25);
  ASSERT_EQ(balance(), 100);                       // nothing has landed yet
  w.engine().EndScene();
  // 10 (machine) + 10 (indicator) + 100 (the whole refund); the zone booked its note.
  EXPECT_EQ(balance(), 220);
  EXPECT_FLOAT_EQ(store().GetFloat("BridgeZone0"), 190);
  EXPECT_EQ(stack().Stack.size(), 1u);  // carried notes are not money yet
  // Once ended, nothing is paid a second time: not by a second end, not by the frames after.
  w.engine().EndScene();
  w.Advance(2);
  EXPECT_EQ(balance(), 220);
}

TEST_F(MoneyTest, ABillCutShortIsTakenWhole) {
  store().SetInt("TotalCash", 500);
  cash().MultipleSpawnDeductCashUi({640, 360, 0}, 0.1f, 10, -10);
  w.Advance(0.25);
  EXPECT_EQ(balance(), 470);
  w.engine().LoadScene(GameWorld::kBlockScene);  // Restart
  EXPECT_EQ(balance(), 400);
}

TEST(MoneyAtQuit, ADepositInFlightReachesTheStoreOnDisk) {
  testing_support::ScratchDir dir;
  const auto file = PreferencesFile(dir.Path());
  {
    auto w = std::make_unique<GameWorld>([&](GameWorld& g) {
      g.engine().SetPreferences(SqlitePreferences::Open(file, g.engine().log()));
      g.Find("PathChecker").SetActive(false);
    });
    w->Advance(0.2);
    Stacking& stack = Required(w->player().object().GetComponentInChildren<Stacking>());
    SceneObject& n = w->scene().Instantiate(w->hub().CashPref, {12, 0.2f, 0}, kIdentityRotation);
    w->Step();
    Required(n.GetComponent<CashObj>()).SpawnedTimestamp -= 1;
    ASSERT_TRUE(stack.AddStack(Ref<SceneObject>(&n)));
    Atm& atm = Required(w->Find("CashMachine").GetComponent<Atm>());
    stack.RemoveStack(Ref<SceneObject>(&atm.CollectPos->object()), Stacking::SpendMoney::Save, {});
    w->Advance(0.5);
    ASSERT_EQ(w->engine().preferences().GetInt("TotalCash"), 0);
  }  // the game closes a second before the credit would have landed
  Log log;
  EXPECT_EQ(SqlitePreferences::Open(file, log)->GetInt("TotalCash"), 10);
}

TEST_F(MoneyTest, AFailingListenerNeitherStopsTheOthersNorTheCredit) {
  // A listener whose component lost a reference it needs, between two that count.
  SceneObject& holder = w.Create("listeners");
  ArrivalCounter& first = holder.AddComponent<ArrivalCounter>();
  ArrivalCounter& failing = holder.AddComponent<ArrivalCounter>();
  ArrivalCounter& last = holder.AddComponent<ArrivalCounter>();
  failing.needsIt = true;
  for (ArrivalCounter* c : {&first, &failing, &last}) cash().cashChange.Add(c, &ArrivalCounter::Heard);
  const int missingBefore = w.engine().missingReferenceCount();
  store().SetInt("TotalCash", 0);
  cash().SpawnCashUI({640, 100, 0}, 10);
  w.Advance(1);
  EXPECT_EQ(first.heard, 1);
  EXPECT_EQ(failing.heard, 1);
  EXPECT_EQ(last.heard, 1);
  EXPECT_EQ(w.engine().missingReferenceCount(), missingBefore + 1);
  EXPECT_EQ(balance(), 10);
  int indicators = 0;
  w.scene().ForEach<CashUi>([&indicators](CashUi&) { ++indicators; });
  EXPECT_EQ(indicators, 0);
}

TEST_F(MoneyTest, ADeadPlayerIsNeitherRefilledNorPicksNotesUp) {
  store().SetInt("TotalCash", 1000);
  Carry(2);
  SpendCash& refill = zone("HealthZone");
  refill.Amount = 10;
  refill.CanSpendCash();  // the note that will pay for the refill is on its way
  w.playerHealth().ChangeHealth(-1000, {});
  ASSERT_TRUE(w.player().IsDead);
  w.Advance(2.4);  // at half speed: it lands and the refill completes over the body
  ASSERT_FALSE(refill.object().activeSelf());
  EXPECT_LE(w.playerHealth()._Health, 0);
  SceneObject& note = w.scene().Instantiate(w.hub().CashPref, w.player().node().position(), kIdentityRotation);
  w.Advance(1.2);
  ASSERT_TRUE(w.player().IsDead);  // still before the respawn
  EXPECT_FALSE(stack().AddStack(Ref<SceneObject>(&note)));
}

TEST_F(MoneyTest, APaymentStepWithoutItsHudStillPaysAndBooksTogether) {
  store().SetInt("TotalCash", 100);
  // No camera to place the indicator and no indicator template: the money moves all the same.
  Required(Camera::Main(w.scene())).object().SetActive(false);
  cash().CashUiPref = {};
  SpendCash& bridge = zone("BridgeZone");
  EXPECT_TRUE(bridge.CanSpendCash());
  EXPECT_EQ(balance(), 90);
  EXPECT_EQ(bridge.Amount, 190);
  cash().SpawnCashUI({640, 100, 0}, 10);  // a credit that can have no indicator lands at once
  EXPECT_EQ(balance(), 100);
  Carry(1);
  DepositOne();
  w.Advance(1.2);
  EXPECT_EQ(balance(), 110);
}

TEST_F(MoneyTest, TheBalanceStopsAtTheEndsOfTheIntRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    int start, amount, expected;
  };
  for (auto [start, amount, expected] :
       {Case{kMax - 5, 10, kMax}, Case{kMax, 1, kMax}, Case{kMin + 5, -10, kMin}, Case{kMin, -10, kMin}, Case{-5, 10, 5}}) {
    store().SetInt("TotalCash", start);
    const int64_t refused = AddToBalance(store(), amount);
    EXPECT_EQ(balance(), expected) << start << " + " << amount;
    EXPECT_EQ(int64_t(start) + amount, int64_t(balance()) + refused) << start << " + " << amount;
  }
}

}  // namespace
}  // namespace pq::test
