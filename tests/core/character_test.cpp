// The character: movement, facing, animation, the fall out of the world, death and respawn.

#include <gtest/gtest.h>

#include <algorithm>

#include "combat/auto_target_man.h"
#include "economy/cash_obj.h"
#include "law/wanted_system.h"
#include "platform/view/animator.h"
#include "platform/view/joystick.h"
#include "population/npc.h"
#include "presentation/pool_man.h"
#include "support/expect_near.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The player on open ground, alone, standing still for a moment so it has settled.
class PlayerTest : public testing::Test {
 protected:
  void SetUp() override { w.Advance(0.5); }
  // The direction stays set until the next call, so one Hold lasts over many steps and Hold(0, 0)
  // is letting go.
  void Hold(float x, float v) {
    w.hub().Joystick->object().SetActive(true);
    w.hub().Joystick->SetDirection({x, v});
  }
  GameWorld w{GameWorld::Unpopulated};
};

TEST_F(PlayerTest, InputIsNormalisedOutsideTheSmallSquareAndRawInsideIt) {
  struct Case {
    float x, v;
    Vec3 stepPerSecond;  // at the default MoveSpeed of 5
  };
  // A full diagonal is normalised, so each axis gets 5 / 1.414, about 3.54 m/s, and the speed
  // along the diagonal is still 5.
  const float d = 5 / std::sqrt(2.0f);
  // The edge of the square is 0.1 and belongs to the inside: 0.1 stays raw and gives 0.1 * 5 = 0.5
  // m/s, while 0.11 is stretched to length 1 and gives the full 5.
  for (auto [x, v, step] : {Case{0.05f, 0.05f, {0.25f, 0, 0.25f}}, Case{0.5f, 0, {5, 0, 0}}, Case{0, -0.5f, {0, 0, -5}},
                            Case{1, 1, {d, 0, d}}, Case{0.1f, 0, {0.5f, 0, 0}}, Case{0.11f, 0, {5, 0, 0}},
                            Case{0, 0, {0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << "input " << x << ", " << v);
    Hold(x, v);
    w.Step();  // the hub writes the input; the character may move with it this frame or next
    const Vec3 before = w.player().node().position();
    w.Step(30);
    // Thirty steps are half a second, so the distance is doubled to get metres per second.
    const Vec3 moved = (w.player().node().position() - before) * 2.0f;
    EXPECT_NEAR(moved.x, step.x, 0.02f);
    EXPECT_NEAR(moved.z, step.z, 0.02f);
    EXPECT_NEAR(moved.y, 0, 0.01f);  // the ground holds it against the constant push
  }
}

TEST_F(PlayerTest, FacingFollowsTheInputAndTheRunPlaysForAnyDeflection) {
  Animator& anim = *w.player().Anim;
  Hold(1, 0);
  // Two steps, because the character may see the new input only in the frame after the hub wrote
  // it.
  w.Step(2);
  EXPECT_NEAR(w.player().node().forward().x, 1, 1e-4f);
  EXPECT_EQ(anim.GetFloat("V"), 10);
  Hold(0.01f, 0);
  w.Step(2);
  // A deflection of 0.01 is raw and barely moves the player, yet V is the same 10 as at full
  // deflection: the run does not scale with the speed.
  EXPECT_EQ(anim.GetFloat("V"), 10);
  Hold(0, 0);
  w.Step(2);
  EXPECT_EQ(anim.GetFloat("V"), 0);
  EXPECT_NEAR(w.player().node().forward().x, 1, 1e-4f);  // no input keeps the facing
}

TEST_F(PlayerTest, WhileFiringThePlayerFacesItsAutoTargetEvenWalkingAway) {
  SceneObject& target = w.Create("target", {0, 1, 10});
  w.hub().autoTargetMan->SetEnabled(false);  // the target is chosen here, not by the auto-aim
  w.hub().autoTargetMan->ActiveTarget = Ref<SceneObject>(&target);
  Hold(0, -1);  // walking away from it
  w.player().UseItem();
  // Three frames are 0.05 s, well inside the 0.2 s window. The target lies towards +z and the
  // input points to -z, so the sign of forward().z tells which of the two the player obeys.
  w.Step(3);
  EXPECT_GT(w.player().node().forward().z, 0.99f);
  w.Advance(0.3);  // the 0.2 s window is over
  EXPECT_LT(w.player().node().forward().z, -0.99f);
  w.hub().autoTargetMan->ActiveTarget.Reset();
  w.player().UseItem();
  // Firing has opened a new window here, so only the missing target can explain that the player
  // keeps facing its movement.
  w.Step(2);
  EXPECT_LT(w.player().node().forward().z, -0.99f);  // no target: it faces its movement
}

TEST_F(PlayerTest, FallingBelowMinusTenKillsWithASplashAtTheWaterSurface) {
  Character& p = w.player();
  p.MoveSpeed = 0;  // its own moves would take it further down between the checks
  p.node().SetPosition({3, -10, 4});
  // The hook is called directly instead of stepping the world, so no physics moves the player off
  // the exact height between setting it and testing it.
  p.OnFrame();
  EXPECT_FALSE(p.IsDead);  // exactly −10 is not below
  p.node().SetPosition({3, -10.001f, 4});
  PoolMan& pool = *w.hub().poolMan;
  p.OnFrame();
  EXPECT_TRUE(p.IsDead);
  // The fall takes 1000 from a health of 100, and the result is not cut off at zero.
  EXPECT_EQ(w.playerHealth()._Health, -900);
  EXPECT_EQ(p.failReason, Character::FailReason::Died);
  // Gives the highest slot that is showing, or -1 if none is. The first splash of a world is
  // expected in slot 9, so the search starts there.
  const int splash = [&] {
    for (int i = 9; i >= 0; --i)
      if (pool.SpawnedWaterSplash[size_t(i)]->activeSelf()) return i;
    return -1;
  }();
  ASSERT_EQ(splash, 9);
  const Vec3 at = pool.SpawnedWaterSplash[9]->node().position();
  EXPECT_NEAR(at.x, 3, 1e-3f);
  // The splash takes x and z from the body but its height from the water, so it appears at 0 and
  // not ten metres down.
  EXPECT_NEAR(at.y, 0, 1e-5f);
  EXPECT_NEAR(at.z, 4, 1e-3f);
}

TEST_F(PlayerTest, RespawnRestoresHealthAndBlocksCashForOneSecond) {
  Character& p = w.player();
  // The empty reference means that nobody caused the damage. Death takes effect inside this call,
  // so the checks below need no step.
  w.playerHealth().ChangeHealth(-1000, {});
  EXPECT_EQ(p.Anim->state(), "DeadBackFly");
  EXPECT_FALSE(p.controller->collisionEnabled());
  p.Respawn(Ref<Node>(&w.Find("StartPos").node()));
  EXPECT_FALSE(p.IsDead);
  EXPECT_EQ(w.playerHealth()._Health, 100);
  EXPECT_TRUE(p.controller->collisionEnabled());
  EXPECT_EQ(p.Anim->state(), "Move");
  // No frame passes between Respawn and this check, so Now() is still the time the stamp was made
  // from.
  EXPECT_FLOAT_EQ(p.RespawnTimestamp, w.time().Now() + 1);
  EXPECT_EQ(p.failReason, Character::FailReason::Died);  // left for the bill screen
}

TEST(Character, SpawningAnItemTwiceKeepsOne) {
  GameWorld w;
  Character& p = w.player();
  // A reference and not a pointer, so that the test can tell afterwards whether the first gun is
  // gone.
  const Ref<SceneObject> first = p.ActiveItem;
  p.SpawnItem("Gun");
  // The step comes before the count so that a removal waiting for the end of the frame is done by
  // then; otherwise the old gun could still hang under ItemPos.
  w.Step();
  EXPECT_FALSE(first);
  EXPECT_TRUE(p.ActiveItem);
  EXPECT_EQ(p.ItemPos->childCount(), 1u);
}

TEST(Character, ADeadPedestrianLeavesItsBodyForFiveSecondsAndDiesOnce) {
  GameWorld w;
  SceneObject& body = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {4, 0.05f, 4},
                                            kIdentityRotation);
  Required(body.GetComponent<Character>()).characterType = Character::CharacterType::Npc;
  body.AddComponent<Npc>();
  w.Step();
  const Ref<SceneObject> ref(&body);
  Health& health = Required(body.GetComponent<Health>());
  int deaths = 0;
  health._Death.AddListener([&deaths] { ++deaths; });
  health.ChangeHealth(-1000, {});
  health.ChangeHealth(-20, {});  // into the corpse: raised again, no second death
  // The event itself comes twice, so a listener has to cope with a repeat. The health shows that
  // the second hit took nothing: it stays at 100 - 1000 = -900 and does not fall to -920.
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(health._Health, -900);
  // The waits bracket the five seconds: the body still lies there after 4.9 s and is gone after
  // 5.1 s.
  w.Advance(4.9);
  EXPECT_TRUE(ref);
  w.Advance(0.2);
  EXPECT_FALSE(ref);
}

// Six stars on the HUD: the wanted level can climb to 5, so a rise by 2 shows.
void AddStars(GameWorld& w) {
  WantedSystem& wanted = *w.hub().wantedSystem;
  for (int i = 0; i < 6; ++i) {
    SceneObject& star = w.Create("Star", Vec3(0), &wanted.node());
    WantedStars& stars = star.AddComponent<WantedStars>();
    stars.TheStar = Ref<SceneObject>(&star);
    // The star is both a child of the wanted system's node and an entry in its list. The scene
    // owns the object; the list only refers to it.
    wanted.wantedStars.push_back(Ref<WantedStars>(&stars));
  }
}

// Puts a person of the given kind into the world and steps once. The type is set before that step,
// so the character starts as what it is meant to be and not as what the template says.
SceneObject& Person(GameWorld& w, Character::CharacterType type, Vec3 at) {
  SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
  Required(p.GetComponent<Character>()).characterType = type;
  p.AddComponent<Npc>();
  w.Step();
  return p;
}

TEST(Character, ACopThatDiesHuntingThePlayerAddsTwoToTheWantedLevel) {
  using Type = Character::CharacterType;
  enum class Killer { Player, Nobody, Vehicle };
  struct Case {
    const char* story;
    Type type;
    Killer killer;
    int wantedLevel;
  };
  for (auto [story, type, killer, expected] :
       {Case{"a cop shot dead by the player: 1 for the attack, 2 for the death", Type::Cop, Killer::Player, 3},
        Case{"a cop that fell", Type::Cop, Killer::Nobody, 0},
        Case{"a cop run over: the vehicle is its target", Type::Cop, Killer::Vehicle, 0},
        Case{"a pedestrian shot dead by the player", Type::Npc, Killer::Player, 0}}) {
    SCOPED_TRACE(story);
    // The stars are added by the set-up function. Without them the wanted level could not climb to
    // the 3 that the first case expects.
    GameWorld w([](GameWorld& g) { AddStars(g); });
    SceneObject& person = Person(w, type, {4, 0.05f, 4});
    SceneObject& car = w.Create("car", {4, 0, 8});
    const Ref<SceneObject> by = killer == Killer::Player    ? Ref<SceneObject>(&w.player().object())
                                : killer == Killer::Vehicle ? Ref<SceneObject>(&car)
                                                            : Ref<SceneObject>();
    // One blow is both the attack and the death, so the first case gets 1 + 2 = 3 from this single
    // call. The level is read without a step in between.
    Required(person.GetComponent<Health>()).ChangeHealth(-1000, by);
    EXPECT_TRUE(Required(person.GetComponent<Character>()).IsDead);
    EXPECT_EQ(w.hub().wantedSystem->WantedLevel, expected);
  }
}

TEST(Character, DeadPeopleDropFiveNotesTwoMetresAboveTheBody) {
  using Type = Character::CharacterType;
  for (const Type type : {Type::Npc, Type::Cop, Type::Prisoner}) {
    SCOPED_TRACE(int(type));
    GameWorld w;
    SceneObject& person = Person(w, type, {4, 0.05f, 4});
    w.Advance(0.3);  // settled on the ground
    // Read only after the settling, since the notes are measured from where the body lies and not
    // from where it was spawned.
    const Vec3 body = person.node().position();
    // The scene may already hold cash of its own, so the notes there before the death are
    // remembered and left out of the count.
    std::vector<CashObj*> before = w.scene().FindAll<CashObj>();
    Required(person.GetComponent<Health>()).ChangeHealth(-1000, {});
    int dropped = 0;
    for (CashObj* note : w.scene().FindAll<CashObj>()) {
      if (std::find(before.begin(), before.end(), note) != before.end()) continue;
      ++dropped;
      // Checked before any step, while the notes are still where they appeared and have not begun
      // to fall.
      ExpectNear(note->node().position(), body + Vec3(0, 2, 0), 1e-4f, "where a note appeared");
    }
    EXPECT_EQ(dropped, 5);
  }
}

TEST(Character, APersonTakenBackFromAPoolWearsWhatItIsNow) {
  GameWorld w;
  SceneObject& person = Person(w, Character::CharacterType::Cop, {6, 0.05f, 6});
  Character& c = Required(person.GetComponent<Character>());
  w.Step();
  // Counts the skins under the model holder and the animators under the person. A skin left over
  // from an earlier life would raise either number above 1.
  const auto dressing = [&] {
    std::vector<Animator*> animators;
    person.GetComponentsInChildren<Animator>(animators, true);
    return std::pair{c.ModelHolder->children().size(), animators.size()};
  };
  EXPECT_EQ(dressing(), (std::pair<size_t, size_t>{1, 1}));
  ASSERT_TRUE(c.ActiveItem);
  struct Case {
    Character::CharacterType type;
    const char* skin;  // empty: any pedestrian skin
    bool armed;
  };
  // The same person goes through all cases in turn, starting as an armed cop. It has to lose its
  // gun, stay without one as a prisoner, and get one again in the last case.
  for (auto [type, skin, armed] : {Case{Character::CharacterType::Npc, "", false},
                                   Case{Character::CharacterType::Prisoner, "Prisoner", false},
                                   Case{Character::CharacterType::Cop, "Security", true}}) {
    person.SetActive(false);
    // The type changes while the person is switched off, as it would between two lives in a pool.
    // Switching it on again is what makes it dress anew.
    c.characterType = type;
    person.SetActive(true);
    w.Step();
    EXPECT_EQ(dressing(), (std::pair<size_t, size_t>{1, 1})) << skin;  // one skin, one animator
    if (*skin) {
      EXPECT_EQ(c.ModelHolder->children()[0]->object().name(), skin);
    }
    EXPECT_EQ(bool(c.ActiveItem), armed) << skin;
    // The old animator went with the old skin, so Anim must have been pointed at the new one or
    // the person would no longer be animated.
    EXPECT_EQ(c.Anim.get(), person.GetComponentInChildren<Animator>()) << skin;
  }
}

}  // namespace
}  // namespace pq::test
