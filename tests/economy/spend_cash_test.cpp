// Spend zones, the bridge and the health refill.

#include <gtest/gtest.h>

#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "platform/view/ui.h"
#include "platform/scene/json_file.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

SpendCash& Zone(GameWorld& w, const char* name) { return Required(w.Find(name).GetComponent<SpendCash>()); }
int Balance(GameWorld& w) { return w.engine().preferences().GetInt("TotalCash"); }

TEST(SpendCash, BalanceStepsAtMostEveryTenthOfASecondAndMayGoBelowZero) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 25); });
  SpendCash& zone = Zone(w, "HealthZone");  // 50 to pay
  int completions = 0;
  zone.spentCompleted.AddListener([&completions] { ++completions; });
  EXPECT_TRUE(zone.CanSpendCash());
  EXPECT_FALSE(zone.CanSpendCash());  // within 0.1 s
  EXPECT_EQ(Balance(w), 15);
  EXPECT_EQ(zone.Amount, 40);
  EXPECT_EQ(zone.AmountText->text, "40");
  EXPECT_FLOAT_EQ(zone.FillImg->fillAmount(), 0.2f);
  for (int i = 0; i < 6; ++i) {
    w.Advance(0.11);
    EXPECT_TRUE(zone.CanSpendCash());
  }
  // 25 → 15 → 5 → −5; then nothing is available and the steps pay nothing but still count.
  EXPECT_EQ(Balance(w), -5);
  EXPECT_EQ(zone.Amount, 20);
  EXPECT_EQ(completions, 0);
}

TEST(SpendCash, AZoneWithAHundredLeftCompletesOnItsTenthStepFromTheBalance) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 500); });
  SpendCash& zone = Zone(w, "HealthZone");
  zone.Amount = 100;
  int completions = 0;
  zone.spentCompleted.AddListener([&completions] { ++completions; });
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(completions, 0) << i;
    zone.CanSpendCash();
    w.Advance(0.11);
  }
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Balance(w), 400);
  EXPECT_FALSE(zone.object().activeSelf());
}

TEST(SpendCash, NotesComeBeforeTheBalanceAndNotesInFlightStillBook) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 500); });
  w.Advance(0.2);
  Stacking& stack = Required(w.player().object().GetComponentInChildren<Stacking>());
  for (int i = 0; i < 30; ++i) {
    SceneObject& n = w.scene().Instantiate(w.hub().CashPref, {1, 0.3f, 1}, kIdentityRotation);
    w.Step();
    Required(n.GetComponent<CashObj>()).SpawnedTimestamp -= 1;
    ASSERT_TRUE(stack.AddStack(Ref<SceneObject>(&n)));
  }
  SpendCash& zone = Zone(w, "HealthZone");
  zone.Amount = 100;
  int completions = 0;
  zone.spentCompleted.AddListener([&completions] { ++completions; });
  // One step per 0.1 s for 2 s, each note booking itself a second after it left.
  for (int i = 0; i < 20; ++i) {
    zone.CanSpendCash();
    w.Advance(0.11);
  }
  w.Advance(1.2);
  EXPECT_EQ(Balance(w), 500);  // notes were carried, so the balance was never touched
  // Ten notes pay the hundred; once they are on their way no more leave the stack.
  EXPECT_EQ(stack.Stack.size(), 20u);
  EXPECT_EQ(zone.Amount, 0);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(zone.object().activeSelf());
}

// A price is one whose steps of 10 always change what is left: the file is refused beyond that,
// naming the field; the top of the range is taken.
TEST(SpendCash, PricesOutsideTheirRangeAreRefusedWhereTheSceneIsRead) {
  const auto zoneAt = [](const std::string& price) {
    return R"({"objects": [{"id": "zone", "components": [{"type": "SpendCash", "Amount": )" + price + "}]}]}";
  };
  for (const char* price : {"16777217", "1e30", "-10"}) {
    TestWorld w;
    try {
      w.Load(zoneAt(price), "zones.json");
      ADD_FAILURE() << price << " was taken";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("zones.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Amount"), std::string::npos) << e.what();
    }
  }
  TestWorld w;
  w.Load(zoneAt("16777216"));
  EXPECT_EQ(w.scene().FindAll<SpendCash>()[0]->Amount, SpendCash::kMaxPrice);
}

// Near the top of the range a zone still comes down by a whole step and completes.
TEST(SpendCash, AZoneAtTheTopOfThePriceRangeIsPaidDownStepByStep) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 1'000'000'000); });
  SpendCash& zone = Zone(w, "HealthZone");
  zone.Amount = SpendCash::kMaxPrice;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(zone.CanSpendCash());
    EXPECT_EQ(zone.Amount, SpendCash::kMaxPrice - 10.0f * float(i));
    w.Advance(0.11);
  }
}

TEST(SpendCash, TheRemainingAmountSurvivesARestartAndAStoredZeroIsNoRecord) {
  // What a restart finds in the store: the scene starts over with it.
  auto world = [](float stored, bool write) {
    return GameWorld([&, stored, write](GameWorld& g) {
      if (write) g.engine().preferences().SetFloat("BridgeZone0", stored);
    });
  };
  {
    GameWorld w = world(30, true);
    EXPECT_EQ(Zone(w, "BridgeZone").Amount, 30);
    EXPECT_EQ(Zone(w, "BridgeZone").AmountText->text, "30");
  }
  {
    GameWorld w = world(0, true);
    EXPECT_EQ(Zone(w, "BridgeZone").Amount, 200);  // the full price
  }
  GameWorld w = world(0, false);
  w.engine().preferences().SetInt("TotalCash", 100);
  SpendCash& zone = Zone(w, "BridgeZone");
  zone.CanSpendCash();
  EXPECT_FLOAT_EQ(w.engine().preferences().GetFloat("BridgeZone0"), 190);
}

TEST(Bridge, UnlockingIsStoredUnderTheSiblingIndexAndKeptOnTheNextStart) {
  GameWorld w;
  Bridge& bridge = Required(w.Find("Bridge").GetComponent<Bridge>());
  EXPECT_FALSE(bridge.BridgeObj->activeSelf());
  EXPECT_TRUE(bridge.SpendObj->activeSelf());
  // A second bridge under the same parent gets the next key.
  SceneObject& second = w.scene().Instantiate(bridge.object(), bridge.node().parent());
  EXPECT_EQ(second.node().siblingIndex(), 1);
  Required(second.GetComponent<Bridge>()).Unlock();
  EXPECT_EQ(w.engine().preferences().GetInt("Bridge1"), 1);
  EXPECT_EQ(w.engine().preferences().GetInt("Bridge0"), 0);

  GameWorld again([](GameWorld& g) { g.engine().preferences().SetInt("Bridge0", 1); });
  Bridge& kept = Required(again.Find("Bridge").GetComponent<Bridge>());
  EXPECT_TRUE(kept.BridgeObj->activeSelf());
  EXPECT_FALSE(kept.SpendObj->activeSelf());
}

TEST(HealthCollect, ARefillFillsHealthAndCanBeBoughtAgainFiveSecondsLater) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 1000); });
  SpendCash& zone = Zone(w, "HealthZone");
  HealthCollect& point = Required(w.Find("HealthPoint").GetComponent<HealthCollect>());
  w.playerHealth()._Health = 20;
  for (int i = 0; i < 5; ++i) {
    zone.CanSpendCash();
    w.Advance(0.11);
  }
  EXPECT_EQ(w.playerHealth()._Health, 100);
  EXPECT_FALSE(zone.object().activeSelf());
  EXPECT_FALSE(point.ShowObj->activeSelf());
  w.Advance(4.8);
  EXPECT_FALSE(zone.object().activeSelf());
  w.Advance(0.3);
  EXPECT_TRUE(zone.object().activeSelf());
  EXPECT_TRUE(point.ShowObj->activeSelf());
  EXPECT_EQ(zone.Amount, 50);
}

}  // namespace
}  // namespace pq::test
