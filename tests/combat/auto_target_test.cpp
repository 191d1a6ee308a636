// Auto-targeting: which offered candidate becomes the active target, and how stale ones leave.

#include <gtest/gtest.h>

#include "combat/auto_target_man.h"
#include "core/character.h"
#include "core/health.h"
#include "population/npc.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

class AutoTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    player.SetTag("Player");
    w.Step();  // the first tick finds the player
  }
  // A damageable thing `metres` along +x from the player.
  Node& Candidate(float metres, std::string name = "Candidate") {
    SceneObject& o = w.Create(std::move(name), player.node().position() + Vec3(metres, 0, 0));
    o.AddComponent<Health>();
    return o.node();
  }
  // A person: Health, a Character of the given kind that never starts, and its Npc record.
  Node& Person(Character::CharacterType kind) {
    Node& n = Candidate(2, "Person");
    Character& c = n.object().AddComponent<Character>();
    c.characterType = kind;
    c.SetEnabled(false);
    n.object().AddComponent<Npc>();
    return n;
  }
  static Health& HealthOf(Node& n) { return Required(n.object().GetComponent<Health>()); }
  void Offer(Node& n) { man.UploadTarget(Ref<Node>(&n)); }
  bool Active(Node& n) const { return man.ActiveTarget.get() == &n.object(); }
  size_t Listed() const { return man.targets.size(); }

  TestWorld w;
  SceneObject& player = w.Create("Player", {3, 0, -2});
  AutoTargetMan& man = w.Create("AutoTarget").AddComponent<AutoTargetMan>();
};

TEST_F(AutoTargetTest, FollowsThePlayerFoundByTag) {
  EXPECT_EQ(man.Target.get(), &player.node());
  player.node().SetPosition({-5, 1, 8});
  w.Step();
  EXPECT_EQ(man.node().position(), Vec3(-5, 1, 8));  // with an empty list it does nothing else
  EXPECT_FALSE(man.ActiveTarget);
}

TEST(AutoTargetWithoutPlayer, KeepsLookingEveryFrameUntilOneIsTagged) {
  TestWorld w;
  AutoTargetMan& man = w.Create("AutoTarget").AddComponent<AutoTargetMan>();
  w.Step(3);
  EXPECT_FALSE(man.Target);
  SceneObject& late = w.Create("Late", {1, 2, 3});
  late.SetTag("Player");
  w.Step();
  EXPECT_EQ(man.Target.get(), &late.node());
  EXPECT_EQ(man.node().position(), Vec3(0));  // finding it is that frame's whole work
  w.Step();
  EXPECT_EQ(man.node().position(), Vec3(1, 2, 3));
}

TEST_F(AutoTargetTest, TheNearestWinsAndTiesGoToTheEarlierEntry) {
  struct Case {
    float first, second;
    bool firstWins;
  };
  for (auto [first, second, firstWins] : {Case{2, 3, true}, Case{3, 2, false}, Case{2, 2, true}, Case{-2, 2, true}}) {
    SCOPED_TRACE(testing::Message() << first << " then " << second);
    man.targets.clear();
    Node& a = Candidate(first);
    Node& b = Candidate(second);
    Offer(a);
    Offer(b);
    w.Step();
    EXPECT_TRUE(Active(firstWins ? a : b));
    EXPECT_EQ(Listed(), 2u);
    w.scene().DestroyNow(a.object());
    w.scene().DestroyNow(b.object());
  }
}

TEST_F(AutoTargetTest, RefusesRepeatsAndTheDeadButTakesTheFar) {
  Node& a = Candidate(1);
  Offer(a);
  Offer(a);
  EXPECT_EQ(Listed(), 1u);
  Node& dead = Candidate(1);
  HealthOf(dead)._Health = 0;
  Offer(dead);
  EXPECT_EQ(Listed(), 1u);
  Offer(Candidate(9));  // the sensor's reach; the frame drops it again
  EXPECT_EQ(Listed(), 2u);
  man.UploadTarget({});
  EXPECT_EQ(Listed(), 2u);
}

TEST_F(AutoTargetTest, FiveMetresIsKeptAndFivePointZeroOneIsDropped) {
  Node& edge = Candidate(5);
  Offer(edge);
  w.Step(3);
  EXPECT_TRUE(Active(edge));
  EXPECT_EQ(Listed(), 1u);
  edge.SetPosition(player.node().position() + Vec3(0, 0, 5.01f));
  w.Step();
  EXPECT_FALSE(man.ActiveTarget);
  EXPECT_EQ(Listed(), 0u);
}

TEST_F(AutoTargetTest, ADeadActiveTargetIsClearedInTheNextTick) {
  Node& near = Candidate(1);
  Node& other = Candidate(3);
  Offer(near);
  Offer(other);
  w.Step();
  ASSERT_TRUE(Active(near));
  HealthOf(near)._Health = 0;
  w.Step();
  // The dead one was still the nearest, so this tick ends with no target though another is near.
  EXPECT_FALSE(man.ActiveTarget);
  EXPECT_EQ(man.targets, std::vector<Ref<Node>>{Ref<Node>(&other)});
  w.Step();
  EXPECT_TRUE(Active(other));
}

TEST_F(AutoTargetTest, AnEarlierStaleEntryLeavesBeforeTheDeadActiveOne) {
  Node& far = Candidate(7);
  Node& near = Candidate(1);
  Offer(far);
  Offer(near);
  HealthOf(near)._Health = -5;
  w.Step();
  EXPECT_FALSE(man.ActiveTarget);
  EXPECT_EQ(man.targets, std::vector<Ref<Node>>{Ref<Node>(&near)});  // one removal per tick
  w.Step();
  EXPECT_TRUE(man.targets.empty());
}

TEST_F(AutoTargetTest, ADestroyedEntryIsRemovedAndThatTickDoesNothingElse) {
  Node& gone = Candidate(2);
  Node& active = Candidate(1);
  Offer(gone);
  Offer(active);
  w.Step();
  ASSERT_TRUE(Active(active));
  w.scene().DestroyNow(gone.object());
  HealthOf(active)._Health = 0;  // a full tick would clear and prune it
  w.Step();
  EXPECT_TRUE(Active(active));
  EXPECT_EQ(man.targets, std::vector<Ref<Node>>{Ref<Node>(&active)});
  w.Step();
  EXPECT_FALSE(man.ActiveTarget);
  EXPECT_TRUE(man.targets.empty());
}

TEST_F(AutoTargetTest, DestroyingTheActiveTargetLeavesNoneAndItsEntryGoes) {
  Node& a = Candidate(2);
  Offer(a);
  w.Step();
  w.scene().Destroy(a.object());
  w.Step();  // destroyed at the end of this frame
  EXPECT_FALSE(man.ActiveTarget);
  w.Step();
  EXPECT_TRUE(man.targets.empty());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(AutoTargetTest, CopOnlyRefusesPedestriansAndTakesCopsAndThingsWithoutARecord) {
  man.CopOnly = true;
  Node& pedestrian = Person(Character::CharacterType::Npc);
  Node& cop = Person(Character::CharacterType::Cop);
  Node& vehicle = Candidate(3, "Vehicle");
  for (Node* n : {&pedestrian, &cop, &vehicle}) Offer(*n);
  EXPECT_EQ(man.targets, (std::vector<Ref<Node>>{Ref<Node>(&cop), Ref<Node>(&vehicle)}));
  man.CopOnly = false;
  Offer(pedestrian);
  EXPECT_EQ(Listed(), 3u);
}

}  // namespace
}  // namespace pq::test
