// Bodies and shapes over time: forces, explosions, following nodes, joining and leaving.

#include <gtest/gtest.h>

#include "platform/physics/physics_support.h"

namespace pq::test {
namespace {

// Builds small scenes in a TestWorld, steps them and reads back node positions, velocities, ray
// hits and overlaps. Every test makes its own world, and the force and explosion cases one each,
// so no motion carries over. This helper switches gravity off, so the velocity those cases read
// comes from the push alone. Pushes and node moves are followed by fixed steps where the
// simulation has to act on them, while destroying a component needs a whole frame.
PhysicsBody& FloatingBody(TestWorld& w, const std::string& name, const Vec3& at, float mass = 2) {
  SceneObject& o = AddSphere(w, name, at, 0.25f);
  PhysicsBody& b = o.AddComponent<PhysicsBody>();
  b.useGravity = false;
  b.mass = mass;
  return b;
}

TEST(BodyTest, ForceModesChangeVelocityByTheirRules) {
  struct Case {
    ForceMode mode;
    Vec3 push;
    float expectedVx;  // after one fixed step of 0.02 s, mass 2 kg
  };
  // Force and Impulse are divided by the mass, Force and Acceleration multiplied by the step. A
  // push of 10 on 2 kg thus gives 0.1, 0.2, 5 and 10 m/s in the order listed.
  const Case cases[] = {
      {ForceMode::Force, Vec3(10, 0, 0), 10 * 0.02f / 2},
      {ForceMode::Acceleration, Vec3(10, 0, 0), 10 * 0.02f},
      {ForceMode::Impulse, Vec3(10, 0, 0), 10.0f / 2},
      {ForceMode::VelocityChange, Vec3(10, 0, 0), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TestWorld w;
    PhysicsBody& b = FloatingBody(w, "Ball", Vec3(0));
    b.AddForce(c.push, c.mode);
    StepFixed(w);
    EXPECT_NEAR(b.velocity().x, c.expectedVx, 1e-4f);
    StepFixed(w);  // forces last one step; velocity changes stay
    EXPECT_NEAR(b.velocity().x, c.expectedVx, 1e-4f);
    EXPECT_GT(b.node().position().x, 0);
  }
}

TEST(BodyTest, ExplosionsFallOffLinearlyAndPushAwayFromTheCentre) {
  const Vec3 blast(1, 1, 1);
  constexpr float kStrength = 20, kRadius = 4;
  // Each call blasts a resting body in a new world. The velocity is read without a step, so a
  // VelocityChange has to show at once.
  const auto push = [&](const Vec3& offset) {
    TestWorld w;
    PhysicsBody& b = FloatingBody(w, "Ball", blast + offset);
    b.AddExplosionForce(kStrength, blast, kRadius, 0, ForceMode::VelocityChange);
    return b.velocity();
  };
  // One millimetre off the centre, because at the centre itself there is no direction to push in.
  // The falloff there costs only 20 * 0.001 / 4 = 0.005, within the tolerance.
  const Vec3 atCentre = push(Vec3(1e-3f, 0, 0));
  EXPECT_NEAR(glm::length(atCentre), kStrength, 0.01f);
  struct Case {
    Vec3 offset;
    float ratio;  // of the push next to the centre
  };
  // The ratio is 1 - distance / 4: 3 m away leaves 0.25, or 5 m/s. At 4.5 m the formula would go
  // negative and pull the body in, so the push must stop at 0.
  const Case cases[] = {
      {Vec3(2, 0, 0), 0.5f},
      {Vec3(0, 0, -3), 0.25f},
      {Vec3(0, -1, 0), 0.75f},
      {Vec3(0, 4.5f, 0), 0},
      {Vec3(4, 0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << "," << c.offset.z);
    const Vec3 v = push(c.offset);
    EXPECT_NEAR(glm::length(v), glm::length(atCentre) * c.ratio, 0.01f);
    // A zero velocity has no direction, and normalizing it would give NaN.
    if (c.ratio > 0) {
      EXPECT_GT(glm::dot(glm::normalize(v), glm::normalize(c.offset)), 0.999f);
    }
  }
  TestWorld w;
  PhysicsBody& b = FloatingBody(w, "Ball", Vec3(2, 0, 0));
  b.AddExplosionForce(20, Vec3(0), 4, 1, ForceMode::VelocityChange);
  EXPECT_GT(b.velocity().y, 0);  // the upward modifier lifts
  // The modifier turns the push without changing its size: 2 m from the centre it is still 20 * (1
  // - 2 / 4) = 10.
  EXPECT_NEAR(glm::length(b.velocity()), 10, 1e-3f);
}

TEST(BodyTest, DynamicBodiesMoveTheirNodesAndCarryTheirChildShapes) {
  TestWorld w;
  AddGround(w);
  SceneObject& cart = AddBox(w, "Cart", Vec3(0, 3, 0), Vec3(1));
  cart.AddComponent<PhysicsBody>();
  SceneObject& mast = AddBox(w, "Mast", Vec3(0, 1, 0), Vec3(0.2f, 1, 0.2f), &cart.node());
  mast.node().SetLocalPosition(Vec3(0, 1, 0));
  // The mast has no body of its own, so its shape belongs to the one on its parent, and does so
  // before any step has run.
  EXPECT_EQ(mast.GetComponent<BoxShape>()->body(), cart.GetComponent<PhysicsBody>());
  w.Advance(3);
  EXPECT_NEAR(cart.node().position().y, 0.5f, 0.03f);
  RaycastHit hit;
  // With the cart at rest its top is at y = 1 and the mast spans 1 to 2, so a ray at 1.5 passes
  // over the cart and can only meet the mast.
  ASSERT_TRUE(w.engine().physics().Raycast(Vec3(-3, 1.5f, 0), Vec3(1, 0, 0), 10, hit));
  EXPECT_EQ(hit.object, &mast);
  EXPECT_EQ(hit.body, cart.GetComponent<PhysicsBody>());
}

TEST(BodyTest, ShapesUnderAMovingNodeFollowIt) {
  TestWorld w;
  SceneObject& platform = w.Create("Platform", Vec3(0));
  SceneObject& plank = AddBox(w, "Plank", Vec3(0), Vec3(1), &platform.node());
  plank.node().SetLocalPosition(Vec3(0, 0, 2));
  StepFixed(w);
  for (float x : {3.0f, -4.0f, 10.0f}) {
    platform.node().SetPosition(Vec3(x, 0, 0));
    StepFixed(w);
    RaycastHit hit;
    ASSERT_TRUE(w.engine().physics().Raycast(Vec3(x, 5, 2), Vec3(0, -1, 0), 10, hit)) << x;
    EXPECT_EQ(hit.object, &plank);
    // The plank is 1 m wide and now at least 3 m away, so a hit at x = 0 would mean its shape had
    // stayed where it started.
    EXPECT_FALSE(w.engine().physics().Raycast(Vec3(0, 5, 2), Vec3(0, -1, 0), 10, hit)) << x;
  }
}

TEST(BodyTest, BodiesAddedAndRemovedAtRunTimeMakeShapesDynamicAndStaticAgain) {
  TestWorld w;
  SceneObject& crate = AddBox(w, "Crate", Vec3(0, 10, 0), Vec3(1));
  StepFixed(w, 10);
  EXPECT_FLOAT_EQ(crate.node().position().y, 10);
  PhysicsBody& body = crate.AddComponent<PhysicsBody>();
  EXPECT_EQ(crate.GetComponent<BoxShape>()->body(), &body);
  StepFixed(w, 10);
  const float fallen = crate.node().position().y;
  EXPECT_LT(fallen, 9.9f);
  w.scene().Destroy(body);
  EXPECT_EQ(w.engine().physics().bodyCount(), 1);  // until the end of the frame
  // Destroy takes effect only as the frame ends, so a whole Step has to pass before the count
  // drops and the shape lets go of its body. `body` must not be used after this.
  w.Step();
  EXPECT_EQ(w.engine().physics().bodyCount(), 0);
  EXPECT_EQ(crate.GetComponent<BoxShape>()->body(), nullptr);
  // Read after that Step, as the crate may still have fallen during it.
  const float stopped = crate.node().position().y;
  StepFixed(w, 10);
  EXPECT_FLOAT_EQ(crate.node().position().y, stopped);
  RaycastHit hit;
  ASSERT_TRUE(w.engine().physics().Raycast(Vec3(0, 20, 0), Vec3(0, -1, 0), 30, hit));
  EXPECT_EQ(hit.object, &crate);
  EXPECT_EQ(hit.body, nullptr);
}

TEST(BodyTest, KinematicCanBeSwitchedAtRunTimeAndFollowsAMovingAnchor) {
  TestWorld w;
  SceneObject& anchor = w.Create("Anchor", Vec3(0, 5, 0));
  SceneObject& lamp = AddBox(w, "Lamp", Vec3(0), Vec3(0.5f), &anchor.node());
  lamp.node().SetLocalPosition(Vec3(0, -1, 0));
  PhysicsBody& body = lamp.AddComponent<PhysicsBody>();
  body.isKinematic = true;
  for (int i = 1; i <= 10; ++i) {
    anchor.node().SetPosition(Vec3(0.1f * float(i), 5, 0));
    StepFixed(w);
    ASSERT_NEAR(lamp.node().position().x, 0.1f * float(i), 1e-5f);
    ASSERT_NEAR(lamp.node().position().y, 4, 1e-5f);
  }
  EXPECT_NEAR(body.velocity().x, 0.1f / 0.02f, 1e-2f);  // the speed its node moved at
  body.isKinematic = false;
  StepFixed(w, 10);
  EXPECT_LT(lamp.node().position().y, 3.9f);
  body.isKinematic = true;
  // One step lets the switch back take hold before the position is recorded; after that the match
  // must be exact, since the anchor no longer moves.
  StepFixed(w);
  const Vec3 held = lamp.node().position();
  StepFixed(w, 10);
  EXPECT_EQ(lamp.node().position(), held);
}

TEST(BodyTest, DeactivatedShapesLeaveQueriesAndTriggersAndComeBack) {
  TestWorld w;
  SceneObject& zone = AddSphere(w, "Zone", Vec3(0), 2);
  zone.GetComponent<SphereShape>()->isTrigger = true;
  auto& rec = zone.AddComponent<PhysicsRecorder>();
  SceneObject& group = w.Create("Group");
  AddBox(w, "Crate", Vec3(0.5f, 0, 0), Vec3(0.5f), &group.node());
  StepFixed(w);
  EXPECT_EQ(rec.StaysOf("Crate"), 1);
  group.SetActive(false);
  rec.Clear();
  StepFixed(w);
  EXPECT_TRUE(rec.stays.empty());
  std::vector<CollisionShape*> found;
  // The probe also lies inside Zone, so 0 shows both that the crate is gone and that this call
  // leaves triggers out by default.
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0.5f, 0, 0), 0.1f, found), 0);
  group.SetActive(true);
  StepFixed(w);
  EXPECT_EQ(rec.StaysOf("Crate"), 1);
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0.5f, 0, 0), 0.1f, found), 1);
}

TEST(BodyTest, ShapesAndBodiesLoadFromSceneFiles) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "a", "name": "Crate", "position": [0, 5, 0], "scale": [2, 1, 2], "components": [
      {"type": "BoxShape", "size": [1, 1, 1], "center": [0, 0.5, 0]},
      {"type": "PhysicsBody", "mass": 3, "isKinematic": true, "useGravity": false, "drag": 0.5}]},
    {"id": "b", "name": "Zone", "components": [{"type": "SphereShape", "radius": 2, "isTrigger": true}]},
    {"id": "c", "name": "Pillar", "position": [5, 0, 0], "components": [{"type": "CapsuleShape", "radius": 0.3, "height": 3}]},
    {"id": "d", "name": "Hero", "position": [-5, 1, 0], "components": [{"type": "CapsuleController", "radius": 0.4,
      "height": 1.8, "skinWidth": 0.05, "stepOffset": 0.25, "slopeLimit": 40}]}]})");
  PhysicsWorld& physics = w.engine().physics();
  // The character controller counts as a shape too, beside the box, the sphere and the capsule.
  EXPECT_EQ(physics.shapeCount(), 4);
  EXPECT_EQ(physics.bodyCount(), 1);
  RaycastHit hit;
  // The box spans x -1 to 1 and y 5 to 6, so the ray meets its face at x = 1.
  ASSERT_TRUE(physics.Raycast(Vec3(1.5f, 5.5f, 0), Vec3(-1, 0, 0), 10, hit));  // scaled 2 wide, centre raised
  EXPECT_EQ(hit.object->name(), "Crate");
  EXPECT_NEAR(hit.point.x, 1, 1e-3f);
  // Height 3 includes the caps: the straight part ends at 1.5 - 0.3 = 1.2, so at 1.1 the pillar
  // has its full radius.
  ASSERT_TRUE(physics.Raycast(Vec3(5, 1.1f, -2), Vec3(0, 0, 1), 10, hit));  // below the cap
  EXPECT_NEAR(hit.point.z, -0.3f, 5e-3f);  // Bullet casts rays at round shapes iteratively
  // Just above the top at 1.5. Were the caps added to the height, the top would be at 1.8 and this
  // ray would hit.
  EXPECT_FALSE(physics.Raycast(Vec3(5, 1.6f, -2), Vec3(0, 0, 1), 10, hit));
  const auto* hero = w.scene().FindAll<CapsuleController>().front();
  EXPECT_FLOAT_EQ(hero->slopeLimit, 40);
  EXPECT_FLOAT_EQ(hero->stepOffset, 0.25f);
  EXPECT_TRUE(w.scene().FindAll<SphereShape>().front()->isTrigger);
}

}  // namespace
}  // namespace pq::test
