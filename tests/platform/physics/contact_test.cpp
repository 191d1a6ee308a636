// Collision begins: kinematic pushers, resting bodies, and fast small bullets.

#include <gtest/gtest.h>

#include "platform/physics/physics_support.h"

namespace pq::test {
namespace {

// A begin marks the moment a pair starts touching, so the five extra steps spent overlapped must
// add none. Only the slide out to x = 3 separates the pair and lets the second approach count as a
// new begin, and both sides must agree on that count.
TEST(ContactTest, KinematicBoxIntoACapsuleBeginsOnceOnBothUntilTheyPartAndMeetAgain) {
  TestWorld w;
  CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1, 0));
  auto& heroRec = hero.object().AddComponent<PhysicsRecorder>();
  SceneObject& door = AddBox(w, "Door", Vec3(2, 1, 0), Vec3(1, 2, 1));
  door.AddComponent<PhysicsBody>().isKinematic = true;
  auto& doorRec = door.AddComponent<PhysicsRecorder>();
  // Divides the distance left by the steps left, which gives equal moves and lands on x in the
  // last one. From 2 to 0.7 the first move is -1.3 / 10 = -0.13, and at i = 9 the divisor is 1.
  // The fixed step after each move lets physics see every position on the way.
  auto slideTo = [&](float x) {
    for (int i = 0; i < 10; ++i) {
      const Vec3 p = door.node().position();
      door.node().SetPosition(Vec3(p.x + (x - p.x) / float(10 - i), p.y, p.z));
      StepFixed(w);
    }
  };
  slideTo(0.7f);  // 0.3 m into the capsule
  StepFixed(w, 5);
  EXPECT_EQ(heroRec.BeginsWith("Door"), 1);
  EXPECT_EQ(doorRec.BeginsWith("Hero"), 1);
  // Asserted rather than expected, since the next line indexes the first record.
  ASSERT_EQ(heroRec.begins.size(), 1u);
  EXPECT_LT(heroRec.begins[0].normal.x, -0.9f);  // pushed from the door's side
  slideTo(3);
  slideTo(0.7f);
  EXPECT_EQ(heroRec.BeginsWith("Door"), 2);
  EXPECT_EQ(doorRec.BeginsWith("Hero"), 2);
}

// The car meets four kinds of partner in turn: nothing begins with the wall, which has no body, or
// with the other kinematic box, while the dynamic crate both reports and moves. Recorders sit on
// both sides of the silent pairs, so a begin told to just one of them would still be caught.
TEST(ContactTest, AKinematicBodyMeetsBodiesAndCapsulesButNoStaticShapeNorKinematicBody) {
  TestWorld w;
  SceneObject& wall = AddBox(w, "Wall", Vec3(-2, 1, 0), Vec3(1, 2, 1));
  auto& wallRec = wall.AddComponent<PhysicsRecorder>();
  SceneObject& parked = AddBox(w, "Parked", Vec3(0, 1, 2), Vec3(1, 2, 1));
  parked.AddComponent<PhysicsBody>().isKinematic = true;
  auto& parkedRec = parked.AddComponent<PhysicsRecorder>();
  SceneObject& crate = AddBox(w, "Crate", Vec3(2, 1, 0), Vec3(1, 2, 1));
  // There is no ground in this world, so gravity would drop the crate out of the car's path before
  // the car arrives.
  crate.AddComponent<PhysicsBody>().useGravity = false;
  SceneObject& car = AddBox(w, "Car", Vec3(0, 1, 0), Vec3(1, 2, 1));
  car.AddComponent<PhysicsBody>().isKinematic = true;
  auto& carRec = car.AddComponent<PhysicsRecorder>();
  auto slideTo = [&](float x) {
    for (int i = 0; i < 10; ++i) {
      const Vec3 p = car.node().position();
      car.node().SetPosition(Vec3(p.x + (x - p.x) / float(10 - i), p.y, p.z));
      StepFixed(w);
    }
  };
  slideTo(-1.3f);  // 0.3 m into the wall
  EXPECT_EQ(carRec.BeginsWith("Wall"), 0);
  EXPECT_EQ(wallRec.BeginsWith("Car"), 0);
  for (int i = 0; i < 10; ++i) {  // and through the parked car, which no contact moves
    // z runs from 1.8 down to 0 at the car's own x, so the two boxes end exactly on top of each
    // other, the deepest overlap they can have.
    parked.node().SetPosition(Vec3(-1.3f, 1, 2 - 0.2f * float(i + 1)));
    StepFixed(w);
  }
  EXPECT_EQ(carRec.BeginsWith("Parked"), 0);
  EXPECT_EQ(parkedRec.BeginsWith("Car"), 0);
  // Takes the parked box off the car's line, so the slide back through x = 0 meets nothing but the
  // crate.
  parked.node().SetPosition(Vec3(0, 1, 4));
  // The car's front face ends at 1.3 + 0.5 = 1.8 while the crate's near face starts at 2 - 0.5 =
  // 1.5, so the crate has to give way by about 0.3 m.
  slideTo(1.3f);  // and into the crate, which it pushes
  EXPECT_EQ(carRec.BeginsWith("Crate"), 1);
  EXPECT_GT(crate.node().position().x, 2.0f);
}

// Two characters put down inside each other: their movers part them and tell of it, but the step
// begins no contact between them, while a trigger one of them carries and a kinematic body still meet
// the other.
TEST(ContactTest, TwoCharactersNeverBeginAContactButTriggersAndBodiesStillMeetThem) {
  TestWorld w;
  AddGround(w);
  CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 1.08f, 0));
  auto& heroRec = hero.object().AddComponent<PhysicsRecorder>();
  // Only 0.4 m from the hero, while the end of the test wants the centres about 1 m apart, so the
  // two start deeply overlapped.
  CapsuleController& other = AddCharacter(w, "Other", Vec3(0.4f, 1.08f, 0));
  auto& otherRec = other.object().AddComponent<PhysicsRecorder>();
  SceneObject& zone = w.Create("Zone", Vec3(0, 1.08f, 0), &hero.node());
  SphereShape& sphere = zone.AddComponent<SphereShape>();
  sphere.radius = 2;
  sphere.isTrigger = true;
  auto& zoneRec = zone.AddComponent<PhysicsRecorder>();
  SceneObject& door = AddBox(w, "Door", Vec3(1, 1, 0), Vec3(0.4f, 2, 1));
  door.AddComponent<PhysicsBody>().isKinematic = true;
  // No Move has been called yet, so these three steps show what the step alone reports: no begin
  // between the characters, one with the door, and one trigger stay per step.
  StepFixed(w, 3);
  EXPECT_EQ(heroRec.BeginsWith("Other"), 0);
  EXPECT_EQ(otherRec.BeginsWith("Hero"), 0);
  EXPECT_EQ(otherRec.BeginsWith("Door"), 1);
  EXPECT_EQ(zoneRec.StaysOf("Other"), 3);
  // Move is what parts the characters and reports the touch, to the hero because the hero is the
  // one moving. The begin counts must still be zero afterwards.
  for (int i = 0; i < 10; ++i) {
    hero.Move(Vec3(0, -0.01f, 0));
    StepFixed(w);
  }
  EXPECT_GT(heroRec.TouchesOf("Other"), 0);
  EXPECT_GE(glm::distance(hero.node().position(), other.node().position()), 1 - 1e-3f);
  EXPECT_EQ(heroRec.BeginsWith("Other") + otherRec.BeginsWith("Hero"), 0);
}

TEST(ContactTest, BodyFallingOntoGroundBeginsOnceAndRestingDoesNotBeginAgain) {
  TestWorld w;
  AddGround(w);
  SceneObject& crate = AddBox(w, "Crate", Vec3(0, 2, 0), Vec3(1));
  crate.AddComponent<PhysicsBody>();
  auto& rec = crate.AddComponent<PhysicsRecorder>();
  // The ground was added before the crate, and the first box found is taken to be it. Its recorder
  // has to be in place before time advances, or the landing would be missed.
  auto& groundRec = w.scene().FindAll<BoxShape>().front()->object().AddComponent<PhysicsRecorder>();
  // Long enough for the fall and a good while at rest, during which a repeated begin would raise
  // the counts above one.
  w.Advance(4);
  EXPECT_NEAR(crate.node().position().y, 0.5f, 0.02f);
  EXPECT_EQ(rec.BeginsWith("Ground"), 1);
  EXPECT_EQ(groundRec.BeginsWith("Crate"), 1);
  ASSERT_FALSE(rec.begins.empty());
  EXPECT_GT(rec.begins[0].normal.y, 0.9f);
}

// A 40 m/s bullet of 2.5 cm radius: it moves 0.8 m per step, eight times a 10 cm pane's thickness.
TEST(ContactTest, FastBulletsHitThinPanesAndCapsulesExactlyOnce) {
  struct Case {
    const char* name;
    bool capsuleTarget;
    bool byForce;        // one step of Force instead of a set velocity
    bool destroyOnHit;
  };
  const Case cases[] = {
      {"velocity into a pane", false, false, false},
      {"force into a pane", false, true, false},
      {"velocity into a capsule", true, false, false},
      {"force into a capsule, destroyed by its handler", true, true, true},
      {"velocity into a pane, destroyed by its handler", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    SceneObject* target = nullptr;
    if (c.capsuleTarget) {
      target = &AddCharacter(w, "Target", Vec3(0, 0, 5)).object();
    } else {
      target = &AddBox(w, "Target", Vec3(0, 0, 5), Vec3(2, 2, 0.1f));
    }
    auto& targetRec = target->AddComponent<PhysicsRecorder>();
    // From z = 0.3 the steps of 0.8 m end at 4.3 and then 5.1. There the bullet spans 5.075 to
    // 5.125 and the pane 4.95 to 5.05, so looking at end positions alone would never find an
    // overlap.
    SceneObject& bullet = AddSphere(w, "Bullet", Vec3(0, 0, 0.3f), 0.025f);
    PhysicsBody& body = bullet.AddComponent<PhysicsBody>();
    body.useGravity = false;
    body.mass = 0.01f;
    auto& rec = bullet.AddComponent<PhysicsRecorder>();
    rec.destroySelfOnBegin = c.destroyOnHit;
    // Turns false once the bullet is destroyed, so the loop and the checks below can ask before
    // touching it.
    const Ref<SceneObject> bulletRef(&bullet);
    // Force is mass times speed over step time, so a single step brings the bullet to 40 m/s: 0.01
    // * 40 / 0.02 = 20.
    if (c.byForce)
      body.AddForce(Vec3(0, 0, 40 * body.mass / w.time().fixedDeltaTime));
    else
      body.SetVelocity(Vec3(0, 0, 40));
    // The flight takes about six steps; the others give a stopped or bouncing bullet time to begin
    // a second contact, which would be wrong.
    for (int i = 0; i < 50; ++i) {
      StepFixed(w);
      if (bulletRef) {
        ASSERT_LT(bulletRef->node().position().z, 5.2f) << "passed through at step " << i;
      }
    }
    EXPECT_EQ(targetRec.BeginsWith("Bullet"), 1);
    if (c.destroyOnHit) {
      EXPECT_FALSE(bulletRef);
    } else {
      ASSERT_TRUE(bulletRef);
      EXPECT_EQ(rec.BeginsWith("Target"), 1);
      ASSERT_EQ(rec.begins.size(), 1u);
      EXPECT_LT(rec.begins[0].normal.z, -0.9f);  // the pane pushes back along −z
    }
    EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  }
}

// The pair is switched off as (8, 9) and asked for as (9, 8), so the setting must hold in either
// order. The crate keeps its default layer and lands, which shows that the ground itself is solid
// and only the layer rule lets the ghost fall through.
TEST(ContactTest, LayersThatDoNotCollideNeitherTouchNorBegin) {
  TestWorld w;
  w.engine().physics().SetLayerCollision(8, 9, false);
  EXPECT_FALSE(w.engine().physics().LayersCollide(9, 8));
  EXPECT_TRUE(w.engine().physics().LayersCollide(8, 8));
  AddGround(w).SetLayer(9);
  SceneObject& ghost = AddBox(w, "Ghost", Vec3(-2, 1, 0), Vec3(0.5f));
  ghost.SetLayer(8);
  ghost.AddComponent<PhysicsBody>();
  SceneObject& crate = AddBox(w, "Crate", Vec3(2, 1, 0), Vec3(0.5f));
  crate.AddComponent<PhysicsBody>();
  auto& ghostRec = ghost.AddComponent<PhysicsRecorder>();
  w.Advance(1);
  EXPECT_LT(ghost.node().position().y, -1);
  EXPECT_TRUE(ghostRec.begins.empty());
  EXPECT_NEAR(crate.node().position().y, 0.25f, 0.02f);
}

}  // namespace
}  // namespace pq::test
