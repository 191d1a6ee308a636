// Cash notes and the carried stack.

#include <gtest/gtest.h>

#include "economy/atm.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "platform/physics.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

class StackTest : public testing::Test {
 protected:
  void SetUp() override { w.Advance(0.2); }
  Stacking& stack() { return Required(w.player().object().GetComponentInChildren<Stacking>()); }
  // A fresh note lying out of the player's reach (the player's sensor would take it itself), old
  // enough to be taken.
  Ref<SceneObject> Note(Vec3 at = {12, 0.2f, 0}, bool aged = true) {
    SceneObject& n = w.scene().Instantiate(w.hub().CashPref, at, kIdentityRotation);
    w.Step();
    if (aged) Required(n.GetComponent<CashObj>()).SpawnedTimestamp -= 1;
    return Ref<SceneObject>(&n);
  }
  CashObj& Cash(const Ref<SceneObject>& n) { return Required(n->GetComponent<CashObj>()); }
  // The stack is driven by hand here, so the vicinity sensor, which would pick the notes up by
  // itself, is switched off.
  GameWorld w{[](GameWorld& g) { g.Find("PathChecker").SetActive(false); }};
};

TEST_F(StackTest, RefusalRules) {
  const Ref<SceneObject> young = Note({12, 0.2f, 0}, false);
  EXPECT_FALSE(stack().AddStack(young));  // lying less than half a second
  w.Advance(0.5);
  EXPECT_TRUE(stack().AddStack(young));
  EXPECT_FALSE(stack().AddStack(young));  // already collecting

  const Ref<SceneObject> note = Note();
  w.playerHealth()._Health = 0;
  EXPECT_FALSE(stack().AddStack(note));  // dead
  w.playerHealth()._Health = 100;
  w.player().RespawnTimestamp = w.time().Now() + 0.5f;
  EXPECT_FALSE(stack().AddStack(note));  // the first second after a respawn
  w.player().RespawnTimestamp = 0;
  EXPECT_TRUE(stack().AddStack(note));
  EXPECT_EQ(stack().Stack.size(), 2u);
  EXPECT_TRUE(Cash(note).IsCollecting);
  EXPECT_TRUE(Required(note->GetComponent<PhysicsBody>()).isKinematic);
  EXPECT_FALSE(Required(note->GetComponent<BoxShape>()).enabled());
}

TEST_F(StackTest, ColumnsOfTenUpToThirty) {
  std::vector<Ref<SceneObject>> notes;
  for (int i = 0; i < 30; ++i) {
    notes.push_back(Note());
    ASSERT_TRUE(stack().AddStack(notes.back())) << i;
  }
  EXPECT_FALSE(stack().AddStack(Note()));  // the 31st
  struct Case {
    int index;
    Vec3 place;
  };
  for (auto [i, place] : {Case{0, {0, 0, 0}}, Case{1, {0, 0.2f, 0}}, Case{9, {0, 1.8f, 0}}, Case{10, {0, 0, -0.5f}},
                          Case{19, {0, 1.8f, -0.5f}}, Case{20, {0, 0, -1}}, Case{29, {0, 1.8f, -1}}}) {
    const Vec3 p = Cash(notes[size_t(i)]).collectPos;
    EXPECT_NEAR(p.x, place.x, 1e-5f) << i;
    EXPECT_NEAR(p.y, place.y, 1e-4f) << i;
    EXPECT_NEAR(p.z, place.z, 1e-5f) << i;
  }
  EXPECT_GT(Cash(notes[9]).collectPos.y + Stacking::kNoteHeight, 2.0f);  // the float sum passes 2.0
}

TEST_F(StackTest, ANoteSentAwayLeavesItsPlaceToTheNext) {
  std::vector<Ref<SceneObject>> notes;
  for (int i = 0; i < 3; ++i) {
    notes.push_back(Note());
    stack().AddStack(notes.back());
  }
  const Vec3 topPlace = Cash(notes[2]).collectPos;
  SceneObject& machine = w.Create("machine", {5, 1, 5});
  stack().RemoveStack(Ref<SceneObject>(&machine), Stacking::SpendMoney::Save, {});
  EXPECT_EQ(stack().Stack.size(), 2u);
  EXPECT_EQ(notes[2]->node().parent(), nullptr);
  const Ref<SceneObject> next = Note();
  stack().AddStack(next);
  EXPECT_EQ(Cash(next).collectPos, topPlace);
}

TEST_F(StackTest, NotesGlideForASecondWithNoFinalSnap) {
  const Ref<SceneObject> note = Note({14, 0.2f, 0});
  stack().AddStack(note);
  const Vec3 start = note->node().localPosition();
  const float offset = glm::length(start - Cash(note).collectPos);
  w.Advance(0.5);
  const float halfway = glm::length(note->node().localPosition() - Cash(note).collectPos);
  EXPECT_LT(halfway, offset * 0.2f);
  w.Advance(1.5);
  const Vec3 rest = note->node().localPosition();
  const float left = glm::length(rest - Cash(note).collectPos);
  EXPECT_GT(left, 0);                  // never snapped
  EXPECT_LT(left, offset * 0.01f);     // less than 1 % short
  EXPECT_EQ(note->GetComponent<CashMove>(), nullptr);  // the mover has gone
  w.Advance(1);
  EXPECT_EQ(note->node().localPosition(), rest);
}

TEST_F(StackTest, ReleaseMoneyDropsEveryNoteWhereThePlayerIsAndLooseNotesVanish) {
  std::vector<Ref<SceneObject>> notes;
  for (int i = 0; i < 12; ++i) {
    notes.push_back(Note());
    stack().AddStack(notes.back());
  }
  w.Advance(2);
  const Vec3 player = w.player().node().position();
  stack().ReleaseMoney();
  w.player().RespawnTimestamp = 1e9f;  // no picking them up again: this is about what lies loose
  EXPECT_TRUE(stack().Stack.empty());
  for (const auto& n : notes) {
    EXPECT_EQ(n->node().parent(), nullptr);
    EXPECT_FALSE(Cash(n).IsCollecting);
    EXPECT_FALSE(Required(n->GetComponent<PhysicsBody>()).isKinematic);
    EXPECT_LT(HorizontalDistance(n->node().position(), player), 2.0f);
  }
  // They vanish 20 s after the drop, or sooner when the routine started at their spawn ends first.
  w.Advance(19.5);
  for (const auto& n : notes) EXPECT_FALSE(n) << "pending Delete from the spawn, 20 s after it";
}

TEST_F(StackTest, ALooseNoteVanishesTwentySecondsAfterItAppeared) {
  const Ref<SceneObject> note = Note({8, 0.3f, 8});
  w.Advance(19.5);
  EXPECT_TRUE(note);
  w.Advance(1);
  EXPECT_FALSE(note);
}

TEST_F(StackTest, DepositGlidesIntoTheMachineAndTheBalanceRisesAboutOneAndAHalfSecondsLater) {
  const Ref<SceneObject> note = Note();
  stack().AddStack(note);
  w.Advance(1);
  Atm& atm = Required(w.Find("CashMachine").GetComponent<Atm>());
  const Vec3 slot = atm.CollectPos->position();
  stack().RemoveStack(Ref<SceneObject>(&atm.CollectPos->object()), Stacking::SpendMoney::Save, {});
  const float leftAt = w.time().Now();
  w.Advance(0.9);
  EXPECT_TRUE(note);
  EXPECT_LT(glm::distance(note->node().position(), slot), 0.5f);
  w.Advance(0.2);
  EXPECT_FALSE(note);  // vanished into the machine
  int seenAt = 0;
  while (w.time().Now() < leftAt + 2) {
    w.Step();
    if (!seenAt && w.engine().preferences().GetInt("TotalCash") == 10) seenAt = int((w.time().Now() - leftAt) * 1000);
  }
  EXPECT_NEAR(seenAt, 1500, 40);
}

}  // namespace
}  // namespace pq::test
