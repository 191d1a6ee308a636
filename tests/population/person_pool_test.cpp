// A person made from the scene's pool: one who died is taken back for the next, and must come back
// as a new person would be, Npc, look and gun included (its look and gun are pooled parts of it).

#include <gtest/gtest.h>

#include "combat/ik_control.h"
#include "combat/item.h"
#include "core/character.h"
#include "core/health.h"
#include "platform/physics.h"
#include "platform/view/animator.h"
#include "population/npc.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The person template with its Npc on it: a copy is then whole as the pool keeps it.
TemplateRef PersonWithNpc(GameWorld& w) {
  Resources& resources = w.engine().resources();
  const TemplateRef person = resources.Load("Characters/Character");
  ObjectTree tree = w.scene().CopyTree(person.target->root());
  tree.root()->AddComponent<Npc>();
  resources.Add("Test/PersonWithNpc", std::move(tree));
  return resources.Load("Test/PersonWithNpc");
}

// A cop made from the pool on a path, as the population manager places one.
Character& Cop(GameWorld& w, const TemplateRef& from, PathBuilder& path) {
  const Node& at = path.WaypointObjs[0]->node();
  SceneObject& person = w.scene().InstantiatePooled(from, at.position(), at.rotation());
  Character& cop = Required(person.GetComponent<Character>());
  cop.characterType = Character::CharacterType::Cop;
  Npc& npc = Required(person.GetComponent<Npc>());
  npc.ThePath = Ref<PathBuilder>(&path);
  return cop;
}

TEST(PersonPool, ACopWhoDiedComesBackFromThePoolAsANewCopWouldBe) {
  GameWorld w(GameWorld::Unpopulated);
  w.PlayerAtTheOriginWithNoPaths();
  PathBuilder& path = w.Create("walk").AddComponent<PathBuilder>();
  for (const Vec3 p : {Vec3(20, 0, 20), Vec3(20, 0, 40), Vec3(40, 0, 40)}) path.AddWaypoint(p);
  path.UpdateColor();
  const TemplateRef from = PersonWithNpc(w);
  Character* first = &Cop(w, from, path);
  w.Step();
  ASSERT_TRUE(first->ActiveItem);
  // What its life and death change: a shot gun, a turn to the player, the fall and the capsule.
  Required(first->ActiveItem->GetComponent<Item>()).FireRate = 0.5f;
  Required(first->GetComponent<Npc>()).IsReversePath = true;
  Required(first->GetComponent<Npc>()).placedAt = w.engine().time().gameTime;
  Required(first->GetComponent<Health>()).ChangeHealth(-1000, {});
  ASSERT_TRUE(first->IsDead);
  w.Advance(1);
  EXPECT_EQ(first->Anim->state(), Animator::kDeadBackFlyState);
  w.Advance(4.5);  // gone after five seconds
  EXPECT_GT(w.scene().parkedCount(), 0u);
  Character* again = &Cop(w, from, path);
  const double takenAt = w.engine().time().gameTime;
  ASSERT_EQ(again, first) << "the next cop is the parked one";
  w.Step();
  EXPECT_EQ(w.scene().parkedCount(), 0u) << "its skin and gun were taken back too";
  Character& cop = *again;
  const Health& health = Required(cop.GetComponent<Health>());
  EXPECT_FALSE(cop.IsDead);
  EXPECT_EQ(health._Health, health.ConstHealth);
  EXPECT_TRUE(Required(cop.GetComponent<CapsuleController>()).collisionEnabled());
  // One look, the cop's, standing, and one gun as the template has it, held in the hands.
  ASSERT_EQ(cop.ModelHolder->children().size(), 1u);
  EXPECT_EQ(cop.ModelHolder->children()[0]->object().name(), "Security");
  std::vector<Animator*> animators;
  cop.object().GetComponentsInChildren<Animator>(animators, true);
  ASSERT_EQ(animators.size(), 1u);
  EXPECT_EQ(cop.Anim.get(), animators[0]);
  EXPECT_EQ(animators[0]->state(), Animator::kMoveState);
  ASSERT_TRUE(cop.ActiveItem);
  EXPECT_EQ(cop.ItemPos->children().size(), 1u);
  EXPECT_EQ(Required(cop.ActiveItem->GetComponent<Item>()).FireRate, 0.3f);
  const IKControl& ik = Required(cop.object().GetComponentInChildren<IKControl>());
  EXPECT_EQ(ik.animator.get(), animators[0]);
  EXPECT_TRUE(ik.RH);
  // Placed, steered by its Npc, and walking its path.
  const Npc& npc = Required(cop.GetComponent<Npc>());
  EXPECT_TRUE(npc.TheMan);
  EXPECT_TRUE(npc.ThePath);
  EXPECT_FALSE(npc.IsReversePath);
  EXPECT_EQ(npc.placedAt, -1e9);  // never placed in this life
  // In its state since it was made, not since its last life's death.
  EXPECT_LE(animators[0]->stateTime(), float(w.engine().time().gameTime - takenAt) + 0.05f);
  const Vec3 start = cop.node().position();
  w.Advance(1);
  EXPECT_GT(HorizontalDistance(cop.node().position(), start), 0.5f);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
