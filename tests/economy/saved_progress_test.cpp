// The balance, a zone's remainder and an unlocked bridge survive quitting and starting again, with
// the real store in a data folder.

#include <gtest/gtest.h>

#include <memory>

#include "economy/cash_man.h"
#include "economy/spend_cash.h"
#include "support/scratch_dir.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "platform/view/ui.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

class SavedProgress : public testing::Test {
 protected:
  // The block scene on the folder's store, opened before anything in the scene has started.
  void Start(const char* scene = GameWorld::kBlockScene) {
    world_ = std::make_unique<GameWorld>(scene, [this](GameWorld& g) {
      g.engine().SetPreferences(SqlitePreferences::Open(PreferencesFile(folder_.Path()), g.engine().log()));
      GameWorld::Unpopulated(g);  // no car comes along the road by the zone and knocks the player off it
    });
  }
  // Quitting: the engine and its store close as at the end of a run.
  void Quit() { world_.reset(); }

  GameWorld& w() { return *world_; }
  Preferences& prefs() { return w().engine().preferences(); }
  Bridge& bridge() { return Required(w().Find("Bridge").GetComponent<Bridge>()); }
  SpendCash& zone() { return Required(bridge().SpendObj->GetComponent<SpendCash>()); }
  std::string Shown(std::string_view textObject) { return Required(w().Find(textObject).GetComponent<UiText>()).text; }
  std::string ShownRemainder() { return zone().AmountText->text; }

  // Ten at a time, as deposited notes are credited.
  void Earn(int tens) {
    w().hub().cashMan->MultipleSpawnCashUi(Vec3(640, 360, 0), 0.1f, tens, 10);
    w().Advance(0.1 * tens + 1);
  }
  void StandOnTheZoneFor(double seconds) {
    Character& p = w().player();
    p.controller->SetCollisionEnabled(false);
    p.node().SetPosition(bridge().SpendObj->node().position() + Vec3(0, 0.2f, 0));
    p.controller->SetCollisionEnabled(true);
    w().Advance(seconds);
  }

  testing_support::ScratchDir folder_;
  std::unique_ptr<GameWorld> world_;
};

TEST_F(SavedProgress, BalanceRemainderAndBridgeSurviveRestarts) {
  Start();
  Earn(17);
  ASSERT_EQ(prefs().GetInt("TotalCash"), 170);
  StandOnTheZoneFor(3);  // 17 steps of 10 take the balance to 0 and leave 30 of the 200
  ASSERT_EQ(prefs().GetInt("TotalCash"), 0);
  ASSERT_EQ(ShownRemainder(), "30");
  Quit();

  Start();
  EXPECT_EQ(prefs().GetInt("TotalCash"), 0);
  EXPECT_EQ(prefs().GetFloat("BridgeZone0"), 30.0f);
  EXPECT_FALSE(prefs().HasKey("Bridge0"));
  EXPECT_EQ(Shown("CashText"), "0");
  EXPECT_EQ(ShownRemainder(), "30");
  EXPECT_TRUE(bridge().SpendObj->activeSelf());
  EXPECT_FALSE(bridge().BridgeObj->activeSelf());
  Earn(10);
  StandOnTheZoneFor(1);  // the last 30
  ASSERT_EQ(prefs().GetInt("Bridge0"), 1);
  Quit();

  Start();
  EXPECT_EQ(prefs().GetInt("TotalCash"), 70);
  EXPECT_EQ(prefs().GetInt("Bridge0"), 1);
  EXPECT_EQ(prefs().GetFloat("BridgeZone0"), 0.0f);  // paid off
  w().Step();
  EXPECT_EQ(Shown("CashText"), "70");
  EXPECT_TRUE(bridge().BridgeObj->activeSelf());
  EXPECT_FALSE(bridge().SpendObj->activeSelf());
  EXPECT_EQ(w().engine().missingReferenceCount(), 0);
}

// Both shipped scenes number their first bridge 0: each scene keeps its progress under its own
// name, and only the balance goes with the player from one to the other.
TEST_F(SavedProgress, ABridgePaidInTheBlockLeavesBothBridgesOfTheCityLockedAndTheBalanceGoesAlong) {
  Start();
  Earn(27);
  StandOnTheZoneFor(4);  // the block's bridge, 200, paid in full
  ASSERT_TRUE(bridge().BridgeObj->activeSelf());
  ASSERT_EQ(prefs().GetInt("TotalCash"), 70);
  Quit();

  Start(GameWorld::kCityScene);
  w().Step(3);
  std::vector<Bridge*> bridges = w().scene().FindAll<Bridge>();
  ASSERT_EQ(bridges.size(), 2u);
  for (Bridge* b : bridges) {
    SCOPED_TRACE(b->object().name());
    EXPECT_FALSE(b->BridgeObj->activeSelf());
    EXPECT_TRUE(b->SpendObj->activeSelf());
  }
  EXPECT_EQ(prefs().GetInt("Bridge0"), 0);
  EXPECT_EQ(prefs().GetInt("Bridge1"), 0);
  EXPECT_EQ(prefs().GetInt("TotalCash"), 70);
  EXPECT_EQ(Shown("CashText"), "70");
  // In the store itself: the block's bridge under the block's name, nothing of the city's, one balance.
  Preferences& store = w().engine().store();
  EXPECT_EQ(store.GetInt("block/Bridge0"), 1);
  EXPECT_FALSE(store.HasKey("city/Bridge0"));
  EXPECT_FALSE(store.HasKey("city/Bridge1"));
  EXPECT_FALSE(store.HasKey("Bridge0"));
  EXPECT_EQ(store.GetInt("TotalCash"), 70);
  Quit();

  // And back in the block, its bridge is still open.
  Start();
  EXPECT_TRUE(bridge().BridgeObj->activeSelf());
}

TEST_F(SavedProgress, FloatRemaindersComeBackBitForBit) {
  // Remainders the game's steps of 10 never make, written as another build or a tool could have.
  for (const float remainder : {30.0f, 12.5f, 0.1f, 199.99f}) {
    SCOPED_TRACE(remainder);
    Start();
    prefs().SetFloat("BridgeZone0", remainder);
    Quit();
    Start();
    EXPECT_EQ(prefs().GetFloat("BridgeZone0"), remainder);
    EXPECT_EQ(zone().Amount, remainder);
    Quit();
  }
}

}  // namespace
}  // namespace pq::test
