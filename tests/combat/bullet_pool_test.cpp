// Spent bullets come back for later shots: a bullet taken back flies, hits and ends as a new one.

#include <gtest/gtest.h>

#include "combat/bullet.h"
#include "combat/item.h"
#include "population/npc.h"
#include "support/combat_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// A shooter at the origin facing +z and a pedestrian to be shot six metres ahead.
struct Range {
  explicit Range(Character::CharacterType shooterType) {
    target = &Person(w, Character::CharacterType::Npc, {0, 0.05f, 6});
    if (shooterType == Character::CharacterType::Player) {
      shooter = &w.player();
    } else {
      shooter = &Required(Person(w, shooterType, {0, 0.05f, 0}).GetComponent<Character>());
    }
    w.player().node().SetPosition(shooterType == Character::CharacterType::Player ? Vec3(0, 0.05f, 0) : Vec3(-8, 0.05f, 0));
    w.player().node().SetEulerAngles({0, 0, 0});
    w.Advance(0.5);
  }
  Item& gun() { return GunOf(*shooter); }
  Health& targetHealth() { return Required(target->GetComponent<Health>()); }
  // Fires now, whatever the fire rate says, at the target's chest or straight up.
  SceneObject& Fire(bool atTarget = true) {
    Item& g = gun();
    const Vec3 muzzle = g.Muzzle->position();
    g.Muzzle->LookAt(atTarget ? target->node().position() + Vec3(0, 1.1f, 0) : muzzle + Vec3(0, 10, 0.5f));
    g.ShootTimestamp = 0;
    g.Shoot();
    return Bullets(w).back()->object();
  }
  // A bullet spent far from everyone, after a life that left it moving, turning, pushed, hurting
  // more and shot by someone else.
  SceneObject& SpendOne() {
    SceneObject& b = w.scene().InstantiatePooled(gun().BulletPref, {20, 30, -20}, EulerToQuat({0, 90, 0}));
    Bullet& bullet = Required(b.GetComponent<Bullet>());
    bullet.Damage = 99;
    bullet.SetUp(Ref<SceneObject>(target), Ref<GameManager>(nullptr));
    PhysicsBody& body = Required(b.GetComponent<PhysicsBody>());
    body.SetVelocity({0, 30, 5});
    body.SetAngularVelocity({4, 0, 0});
    w.Step();
    body.AddForce({0, 500, 0});
    w.scene().Destroy(b);
    w.Step();
    return b;
  }

  GameWorld w{GameWorld::Unpopulated};
  SceneObject* target = nullptr;
  Character* shooter = nullptr;
};

TEST(BulletPool, AReusedBulletFliesAndHitsAsAFreshOneDoesInATwinScene) {
  for (Character::CharacterType type : {Character::CharacterType::Player, Character::CharacterType::Cop}) {
    SCOPED_TRACE(type == Character::CharacterType::Player ? "the player shoots" : "a cop shoots");
    Range fresh(type), reused(type);
    fresh.w.Step(2);  // the frames the other range spends a bullet in
    const SceneObject* spent = &reused.SpendOne();
    ASSERT_EQ(reused.w.scene().parkedCount(), 1u);

    SceneObject& a = fresh.Fire();
    SceneObject& b = reused.Fire();
    EXPECT_EQ(&b, spent);
    EXPECT_EQ(reused.w.scene().parkedCount(), 0u);
    const Bullet& freshBullet = Required(a.GetComponent<Bullet>());
    const Bullet& reusedBullet = Required(b.GetComponent<Bullet>());
    EXPECT_EQ(reusedBullet.Damage, freshBullet.Damage);
    EXPECT_EQ(reusedBullet.Shooter.get(), &reused.shooter->object());
    EXPECT_EQ(reusedBullet.gameManager.get(), &reused.w.hub());
    EXPECT_EQ(b.node().position(), reused.gun().Muzzle->position());
    EXPECT_EQ(b.node().rotation(), reused.gun().Muzzle->rotation());

    const Ref<SceneObject> freshRef(&a), reusedRef(&b);
    int frames = 0;
    for (; freshRef && frames < 60; ++frames) {
      const bool flying = a.activeSelf();
      EXPECT_EQ(b.activeSelf(), flying) << "frame " << frames;
      if (flying) {
        EXPECT_NEAR(glm::distance(a.node().position(), b.node().position()), 0, 1e-5f) << "frame " << frames;
      }
      fresh.w.Step();
      reused.w.Step();
    }
    EXPECT_LT(frames, 60);
    EXPECT_FALSE(reusedRef);
    EXPECT_LT(fresh.targetHealth()._Health, 100);
    EXPECT_EQ(reused.targetHealth()._Health, fresh.targetHealth()._Health);
    EXPECT_EQ(Required(reused.target->GetComponent<Npc>()).AttackTarget.get(), &reused.shooter->object());
  }
}

TEST(BulletPool, ASpentBulletIsTakenBackNeverTwiceAtOnceAndRunsItsThreeSecondsAfresh) {
  struct Case {
    const char* end;
    bool hits;
    double waitForIt;
  };
  for (auto [end, hits, wait] : {Case{"it hit", true, 0.5}, Case{"its time ran out", false, 3.1}}) {
    SCOPED_TRACE(end);
    Range r(Character::CharacterType::Player);
    SceneObject& first = r.Fire(hits);
    const Ref<SceneObject> firstLife(&first);
    r.w.Advance(wait);
    ASSERT_FALSE(firstLife);
    EXPECT_EQ(r.targetHealth()._Health, hits ? 80 : 100);
    EXPECT_TRUE(Bullets(r.w).empty());

    SceneObject& second = r.Fire(false);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(Bullets(r.w).size(), 1u);
    r.w.Advance(0.35);
    SceneObject& third = r.Fire(false);  // the second is still flying: a bullet of its own
    EXPECT_NE(&third, &second);
    EXPECT_EQ(Bullets(r.w).size(), 2u);

    // The first life's three seconds, had it not hit, end during this one and must not cut it.
    const Ref<SceneObject> secondLife(&second);
    r.w.Advance(3.0 - 0.35 - 0.1);
    EXPECT_TRUE(secondLife);
    EXPECT_TRUE(second.activeSelf());
    r.w.Advance(0.2);
    EXPECT_FALSE(secondLife);
  }
}

TEST(BulletPool, ABulletThatHitIsOutOfThePhysicsAtOnceEvenWhenTakenBack) {
  Range r(Character::CharacterType::Player);
  // Two people shoulder to shoulder, the muzzle between them: the bullet touches both in its
  // first step, and only the first of the two contacts may count.
  SceneObject& beside = Person(r.w, Character::CharacterType::Npc, r.target->node().position() + Vec3(0.7f, 0, 0));
  r.w.Step();
  Health& other = Required(beside.GetComponent<Health>());
  for (int shot = 1; shot <= 2; ++shot) {
    SCOPED_TRACE(shot == 1 ? "a new bullet" : "a bullet taken back");
    const float before = r.targetHealth()._Health + other._Health;
    Item& gun = r.gun();
    gun.Muzzle->SetPosition(r.target->node().position() + Vec3(0.35f, 1.1f, 0));
    gun.Muzzle->SetRotation(kIdentityRotation);
    gun.ShootTimestamp = 0;
    gun.Shoot();
    r.w.Advance(0.1);
    EXPECT_EQ(before - (r.targetHealth()._Health + other._Health), 20);
    EXPECT_TRUE(Bullets(r.w).empty());
    EXPECT_EQ(r.w.scene().parkedCount(), 1u);
  }
}

TEST(BulletPool, AContactOfTheLastLifeDoesNotHideTheFirstHitOfTheNext) {
  Range r(Character::CharacterType::Player);
  r.Fire();
  while (r.targetHealth()._Health == 100) r.w.Step();
  // The very next step is the first since the hit: the new bullet starts a hand's width from the
  // same capsule and touches it at once.
  Item& gun = r.gun();
  const Vec3 chest = r.target->node().position() + Vec3(0, 1.1f, 0);
  gun.Muzzle->SetPosition(chest + Vec3(0, 0, -0.6f));
  SceneObject& again = r.Fire();
  EXPECT_EQ(r.w.scene().parkedCount(), 0u);
  const Ref<SceneObject> life(&again);
  r.w.Advance(0.1);
  EXPECT_EQ(r.targetHealth()._Health, 60);
  EXPECT_FALSE(life);
}

TEST(BulletPool, BulletsParkedWhenTheSceneIsReloadedGoWithItAndTheNewSceneFiresAfresh) {
  Range r(Character::CharacterType::Player);
  for (int i = 0; i < 3; ++i) {
    r.Fire(false);
    r.w.Advance(0.35);
  }
  r.w.Advance(3.1);
  ASSERT_EQ(r.w.scene().parkedCount(), 3u);
  r.w.engine().LoadScene(GameWorld::kBlockScene);
  GameWorld::Unpopulated(r.w);
  r.w.Step();
  EXPECT_EQ(r.w.scene().parkedCount(), 0u);

  GameWorld reference(GameWorld::Unpopulated);
  EXPECT_EQ(r.w.scene().objectCount(), reference.scene().objectCount());
  SceneObject& target = Person(r.w, Character::CharacterType::Npc, {0, 0.05f, 6});
  r.w.player().node().SetPosition({0, 0.05f, 0});
  r.w.player().node().SetEulerAngles({0, 0, 0});
  r.w.Advance(0.5);
  Item& gun = GunOf(r.w.player());
  gun.Muzzle->LookAt(target.node().position() + Vec3(0, 1.1f, 0));
  gun.Shoot();
  r.w.Advance(0.5);
  EXPECT_EQ(Required(target.GetComponent<Health>())._Health, 80);
  EXPECT_EQ(r.w.scene().parkedCount(), 1u);
}

}  // namespace
}  // namespace pq::test
