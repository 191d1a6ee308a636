// Guns, bullets, impact effects and the camera shake, in the block scene with real physics.

#include <gtest/gtest.h>

#include "combat/bullet.h"
#include "combat/camera_shake.h"
#include "combat/ik_control.h"
#include "combat/impact_surface.h"
#include "combat/item.h"
#include "platform/view/animator.h"
#include "platform/view/camera.h"
#include "population/npc.h"
#include "population/vehicle.h"
#include "presentation/pool_man.h"
#include "support/combat_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// Two worlds keep the halves apart: the stamp left by the first world's shot cannot delay the
// first shot of the held trigger in the second.
TEST(Weapons, FireRateGatesShots) {
  GameWorld w(GameWorld::Unpopulated);
  w.Advance(0.5);
  Item& gun = GunOf(w.player());
  gun.Shoot();
  gun.Shoot();  // the same frame: still one bullet
  EXPECT_EQ(Bullets(w).size(), 1u);

  // Holding fire for a second at the default rate: the first frame, then after 0.3, 0.6 and 0.9 s.
  GameWorld hold(GameWorld::Unpopulated);
  hold.Advance(0.5);
  hold.input().Press(Key::Space);
  std::vector<int> shotFrames;
  // The stamp is read before the loop, so a shot in frame 0 already shows as a change. A new stamp
  // is the sign of a shot here because bullets may be gone again before they are counted.
  float lastStamp = GunOf(hold.player()).ShootTimestamp;
  for (int frame = 0; frame < 60; ++frame) {
    hold.Step();
    const float stamp = GunOf(hold.player()).ShootTimestamp;
    if (stamp != lastStamp) shotFrames.push_back(frame);
    lastStamp = stamp;
  }
  // A shot needs the stamp strictly passed, so each gap is 0.3 s rounded up to whole frames: 18
  // frames when rounding puts the stamp just below the frame's time, 19 when exactly on it.
  ASSERT_EQ(shotFrames.size(), 4u);
  EXPECT_EQ(shotFrames[0], 0);
  // With gaps of 18 or 19 frames the fourth shot falls between frames 54 and 57, and a fifth could
  // not come before frame 72, so 60 frames hold exactly four.
  for (size_t i = 1; i < shotFrames.size(); ++i) {
    const int gap = shotFrames[i] - shotFrames[i - 1];
    EXPECT_TRUE(gap == 18 || gap == 19) << "gap " << gap;
  }
}

// At 0.5 s a shot goes off in the first frame and again about 30 frames later. A third would be
// due around frame 60, just past the loop, which is why two are expected.
TEST(Weapons, CopsFireEveryHalfSecondAndTheirBulletsTakeFive) {
  GameWorld w;
  SceneObject& cop = Person(w, Character::CharacterType::Cop, {0, 0.05f, 3});
  w.Step();
  Character& copCharacter = Required(cop.GetComponent<Character>());
  Item& gun = GunOf(copCharacter);
  gun.FireRate = 0.5f;  // what the cop's behaviour sets while it attacks
  int shots = 0;
  for (int frame = 0; frame < 60; ++frame) {
    const float before = gun.ShootTimestamp;
    copCharacter.UseItem();
    // The comparison adds 1 only when UseItem moved the stamp within this very frame. Asking every
    // frame is harmless, as the gun itself turns down the calls that come too early.
    shots += gun.ShootTimestamp != before;
    w.Step();
  }
  EXPECT_EQ(shots, 2);
  for (Bullet* b : Bullets(w)) {
    EXPECT_EQ(b->Damage, 5);
    EXPECT_EQ(b->Shooter.get(), &cop);
  }
  // The player fires only after the loop above has looked at the bullets, so that loop sees none
  // but the cop's. The newest bullet is the last in the list, hence back().
  GunOf(w.player()).Shoot();
  const auto all = Bullets(w);
  EXPECT_EQ(all.back()->Damage, 20);  // the template's
  EXPECT_EQ(all.back()->Shooter.get(), &w.player().object());
}

TEST(Weapons, ImpactEffectsByWhatWasHit) {
  struct Case {
    const char* what;
    int expectedPool;  // 0 dust, 1 metal, 2 glass, 3 blood
  };
  // The shipped people, cars and cash machines say what they show; anything may declare it; a
  // surface that says nothing raises dust.
  for (auto [what, expected] : {Case{"character", 3}, Case{"vehicle", 1}, Case{"cash machine", 1},
                                Case{"declared glass", 2}, Case{"wall", 0}}) {
    SCOPED_TRACE(what);
    GameWorld w;
    SceneObject* target = &w.Create("target", {0, 1, 5});
    // Copied into a string so that the comparisons below compare the text and not the pointers.
    const std::string kind = what;
    if (kind == "character") target = &Person(w, Character::CharacterType::Npc, {0, 0, 5});
    if (kind == "vehicle")
      target = &w.scene().Instantiate(w.engine().resources().Load("Vehicles/Vehicle"), {0, 0, 5}, kIdentityRotation);
    if (kind == "cash machine") target = &w.Find("CashMachine");
    if (kind == "declared glass") target->AddComponent<ImpactSurface>().effect = Env_Particle::EnvParticleType::Glass;
    // The contact will name this child and not the target itself, so the effect can only be right
    // if the search climbs to the parent.
    SceneObject& part = w.Create("part", Vec3(0), &target->node());  // effects look upwards from what was hit
    w.Step();

    SceneObject& bullet = w.scene().Instantiate(GunOf(w.player()).BulletPref, {0, 1, 4}, kIdentityRotation);
    Bullet& b = Required(bullet.GetComponent<Bullet>());
    b.SetUp(Ref<SceneObject>(&w.player().object()), Ref<GameManager>(&w.hub()));
    const Ref<SceneObject> ref(&bullet);
    // The contact is made by hand and passed straight to the bullet, so the case depends on
    // neither aim nor flight. Only the object that was hit is filled in.
    Contact contact;
    contact.other = &part;
    b.OnCollisionBegin(contact);
    PoolMan& pool = *w.hub().poolMan;
    // The order must match the numbers in expectedPool: with metal at index 1, the vehicle case
    // expects i == 1 to be the one pool that shows something.
    const PoolMan::Elements* pools[] = {&pool.SpawnedDust, &pool.SpawnedMetal, &pool.SpawnedGlass, &pool.SpawnedBlood};
    for (int i = 0; i < 4; ++i) {
      // Each case has a world of its own, so its effect is the first one and is found in slot 9.
      // In a shared world a later effect could sit in another slot.
      const bool shown = (*pools[i])[9]->activeSelf();
      EXPECT_EQ(shown, i == expected) << "pool " << i;
      if (shown) {
        // The effect belongs where the bullet was, at z = 4, and not at the target's centre at z =
        // 5.
        EXPECT_NEAR(glm::distance((*pools[i])[9]->node().position(), Vec3(0, 1, 4)), 0, 1e-4f);
      }
    }
    w.Step();
    EXPECT_FALSE(ref);
  }
}

TEST(Weapons, ABulletThatHitsNothingIsGoneAfterThreeSeconds) {
  GameWorld w(GameWorld::Unpopulated);
  w.Step();
  w.player().node().SetEulerAngles({0, 0, 0});
  w.player().node().SetPosition({0, 0.05f, -25});  // at the edge, facing the open water... over the slab
  w.Step();
  Item& gun = GunOf(w.player());
  gun.Muzzle->SetRotation(EulerToQuat({-80, 0, 0}));  // straight up into the sky
  gun.Shoot();
  ASSERT_EQ(Bullets(w).size(), 1u);
  // The reference turns false once the bullet is destroyed, so it can be asked safely afterwards,
  // unlike a plain pointer.
  const Ref<SceneObject> bullet(&Bullets(w)[0]->object());
  // The two waits bracket the limit: the bullet is still there at 2.95 s and gone at 3.05 s.
  w.Advance(2.95);
  EXPECT_TRUE(bullet);
  w.Advance(0.1);
  EXPECT_FALSE(bullet);
}

TEST(Weapons, APlayersShotShakesTheCameraAndPutsItBackExactly) {
  GameWorld w;
  w.Advance(0.5);
  Camera& camera = Required(Camera::Main(w.scene()));
  CameraShake& shake = Required(camera.GetComponent<CameraShake>());
  const Vec3 rest = shake.originalPos;
  EXPECT_EQ(camera.node().localPosition(), rest);
  GunOf(w.player()).Shoot();
  EXPECT_TRUE(shake.enabled());
  const float shotAt = w.time().Now();
  bool moved = false;
  // The loop runs until the clock has passed 0.1 s after the shot, so its last step may already
  // lie beyond the shake. That is fine for the limit below, since a camera at rest has offset 0.
  while (w.time().Now() <= shotAt + 0.1f) {
    w.Step();
    const float offset = glm::distance(camera.node().localPosition(), rest);
    EXPECT_LE(offset, 0.03f + 1e-6f);
    // A single frame away from rest is enough. Without this check a shake that never moved the
    // camera would pass the limit too.
    moved |= offset > 0;
  }
  EXPECT_TRUE(moved);
  w.Step();
  // Equality is meant here: even a tiny remainder per shot would add up and let the camera drift
  // over a long fight.
  EXPECT_EQ(camera.node().localPosition(), rest);  // exactly
  EXPECT_FALSE(shake.enabled());
}

TEST(Weapons, BothHandsFollowTheGripPoints) {
  GameWorld w;
  w.Advance(0.2);
  Character& p = w.player();
  IKControl& ik = Required(p.object().GetComponentInChildren<IKControl>());
  Item& gun = GunOf(p);
  EXPECT_EQ(ik.RH, gun.RH);
  EXPECT_EQ(ik.LH, gun.LH);
  const Animator& anim = *p.Anim;
  // A weight of 1 hands the wrist entirely to the grip point; with less, the animation would still
  // pull the hand away from the gun.
  EXPECT_EQ(anim.GetIkPositionWeight(AvatarIkGoal::RightHand), 1);
  EXPECT_NEAR(glm::distance(anim.GetIkPosition(AvatarIkGoal::LeftHand), gun.LH->position()), 0, 1e-4f);
}

TEST(Weapons, ABulletFiredThroughThePhysicsHitsACharacterFiveMetresAway) {
  GameWorld w;
  SceneObject& target = Person(w, Character::CharacterType::Npc, {0, 0.05f, 5});
  w.Advance(0.5);
  Health& health = Required(target.GetComponent<Health>());
  Character& p = w.player();
  p.node().SetPosition({0, 0.05f, 0});
  p.node().SetEulerAngles({0, 0, 0});
  w.Step();
  Item& gun = GunOf(p);
  // The aim is 1.1 m above the feet, at the chest. Muzzle and target are both settled by now, so
  // the direction still holds when the bullet leaves.
  gun.Muzzle->LookAt(target.node().position() + Vec3(0, 1.1f, 0));
  gun.Shoot();
  w.Advance(0.5);
  // One hit with the template's damage: 100 - 20 = 80. A second contact of the same bullet would
  // show as 60.
  EXPECT_EQ(health._Health, 80);
  EXPECT_TRUE(Bullets(w).empty());
  EXPECT_EQ(Required(target.GetComponent<Npc>()).AttackTarget.get(), &p.object());
}

TEST(Weapons, ABulletHurtsTheHealthOfWhatItHitOrOfTheNearestAncestorWithOne) {
  struct Case {
    const char* hit;
    int depth;  // how far below the person the collider that was hit lies
  };
  for (auto [hit, depth] :
       {Case{"the person's own collider", 0}, Case{"a child collider", 1}, Case{"a grandchild", 2}}) {
    SCOPED_TRACE(hit);
    GameWorld w;
    SceneObject& person = Person(w, Character::CharacterType::Npc, {0, 0.05f, 5});
    SceneObject* part = &person;
    // Each pass hangs a new part under the last one. Depth 0 leaves the person itself as the part,
    // and depth 2 gives person, part, part, with Health only at the top.
    for (int i = 0; i < depth; ++i) part = &w.Create("part", part->node().position() + Vec3(0, 1, 0), &part->node());
    w.Step();
    SceneObject& bullet = w.scene().Instantiate(GunOf(w.player()).BulletPref, {0, 1, 4}, kIdentityRotation);
    Bullet& b = Required(bullet.GetComponent<Bullet>());
    b.SetUp(Ref<SceneObject>(&w.player().object()), Ref<GameManager>(&w.hub()));
    Contact contact;
    contact.other = part;
    b.OnCollisionBegin(contact);
    EXPECT_EQ(Required(person.GetComponent<Health>())._Health, 80);
    // The shooter must reach the person along with the damage, however deep the collider lies, or
    // the victim would not know whom to turn on.
    EXPECT_EQ(Required(person.GetComponent<Npc>()).AttackTarget.get(), &w.player().object());
  }
}

}  // namespace
}  // namespace pq::test
