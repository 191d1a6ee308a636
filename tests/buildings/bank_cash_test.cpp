// The vault's grid of notes: fixed cells, refilled one by one.

#include <gtest/gtest.h>

#include <set>

#include "building_support.h"
#include "economy/stacking.h"

namespace pq::test {
namespace {

// Checks how BankCash::Spawn lays notes out under its own node and what a second call does to
// slots that are full, emptied, carried off or not there yet. Tests take a vault from Grid, which
// sets the prefab and the count but spawns nothing, so Spawned can be altered before the first
// Spawn. The vault is turned 30 degrees, which is why cells are compared as local positions: world
// positions would not line up with the grid.
class BankCashTest : public testing::Test {
 protected:
  BankCash& Grid(int maxCash) {
    SceneObject& vault = w.Create("VaultCash", {20, 0.05f, -20});
    vault.node().SetEulerAngles({0, 30, 0});
    BankCash& cash = vault.AddComponent<BankCash>();
    cash.CashPref = w.hub().CashPref;
    cash.MaxCash = maxCash;
    return cash;
  }
  GameWorld w;
};

TEST_F(BankCashTest, FiftyNotesLieInRowsOfFiveSevenRowsToALayer) {
  BankCash& cash = Grid(50);
  cash.Spawn();
  ASSERT_EQ(cash.Spawned.size(), 50u);
  struct Case {
    int slot;
    Vec3 cell;
  };
  // Slot 49 is 35 + 14: second layer (y 0.2), row 14 / 5 = 2 (z 2 * 0.5 = 1), column 14 % 5 = 4 (x
  // 4 * 1.1 = 4.4).
  for (auto [slot, cell] : {Case{0, {0, 0, 0}}, Case{1, {1.1f, 0, 0}}, Case{4, {4.4f, 0, 0}}, Case{5, {0, 0, 0.5f}},
                            Case{34, {4.4f, 0, 3}}, Case{35, {0, 0.2f, 0}}, Case{49, {4.4f, 0.2f, 1}}}) {
    SCOPED_TRACE(slot);
    const SceneObject& note = *cash.Spawned[size_t(slot)];
    EXPECT_EQ(note.node().parent(), &cash.node());
    EXPECT_NEAR(glm::distance(note.node().localPosition(), cell), 0, 1e-4f);
    EXPECT_TRUE(Required(note.GetComponent<PhysicsBody>()).isKinematic);
  }
  w.Advance(1);  // kinematic: nothing falls or slides out of its cell
  EXPECT_NEAR(glm::distance(cash.Spawned[49]->node().localPosition(), Vec3(4.4f, 0.2f, 1)), 0, 1e-4f);
}

TEST_F(BankCashTest, ThreeNotesGoneAreThoseThreePutBackInTheirOwnCells) {
  BankCash& cash = Grid(50);
  cash.Spawn();
  // A copy of the list, so the second Spawn can be checked note by note for which objects were
  // kept and which are new.
  const std::vector<Ref<SceneObject>> first = cash.Spawned;
  std::vector<Vec3> cells;
  for (const auto& note : first) cells.push_back(note->node().localPosition());
  const std::set<size_t> taken = {3, 17, 41};
  for (size_t i : taken) w.scene().Destroy(*first[i]);
  w.Step();
  cash.Spawn();
  ASSERT_EQ(cash.Spawned.size(), 50u);
  for (size_t i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(cash.Spawned[i]);
    if (taken.count(i)) {
      EXPECT_NE(cash.Spawned[i], first[i]);
    } else {
      EXPECT_EQ(cash.Spawned[i], first[i]);
    }
    EXPECT_EQ(cash.Spawned[i]->node().localPosition(), cells[i]);
  }
  // Counting children as well catches a surplus note that was spawned under the vault but is not
  // in the list.
  EXPECT_EQ(cash.node().childCount(), 50u);
}

TEST_F(BankCashTest, ACarriedNoteStillHoldsItsSlot) {
  BankCash& cash = Grid(50);
  cash.Spawn();
  w.Advance(0.6);  // old enough to be taken
  Stacking& stack = Required(w.player().object().GetComponentInChildren<Stacking>());
  const Ref<SceneObject> carried = cash.Spawned[7];
  ASSERT_TRUE(stack.AddStack(carried));
  cash.Spawn();
  EXPECT_EQ(cash.Spawned[7], carried);
  // The carried note has left the vault's node, and no fiftieth child was made to fill slot 7.
  EXPECT_EQ(cash.node().childCount(), 49u);
}

TEST_F(BankCashTest, TheThirtySixthNoteStartsTheSecondLayer) {
  BankCash& cash = Grid(36);
  cash.Spawn();
  ASSERT_EQ(cash.Spawned.size(), 36u);
  EXPECT_NEAR(glm::distance(cash.Spawned[35]->node().localPosition(), Vec3(0, 0.2f, 0)), 0, 1e-4f);
}

TEST_F(BankCashTest, ASlotListShorterThanTheCountGrowsInsteadOfBeingReadPastItsEnd) {
  BankCash& cash = Grid(10);
  // Four empty slots and six that do not exist: Spawn has to fill the former and add the latter.
  cash.Spawned.resize(4);
  cash.Spawn();
  ASSERT_EQ(cash.Spawned.size(), 10u);
  for (const auto& note : cash.Spawned) EXPECT_TRUE(note);
  EXPECT_NEAR(glm::distance(cash.Spawned[9]->node().localPosition(), Vec3(4.4f, 0, 0.5f)), 0, 1e-4f);
}

}  // namespace
}  // namespace pq::test
