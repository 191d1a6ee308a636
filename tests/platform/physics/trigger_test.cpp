// Triggers: who they report, how often, and that bounding boxes alone never count.

#include <gtest/gtest.h>

#include "platform/physics/physics_support.h"

namespace pq::test {
namespace {

// The flag is set before the first step, so the sphere is a trigger from the start.
SceneObject& AddTriggerSphere(TestWorld& w, const Vec3& at, float radius) {
  SceneObject& zone = AddSphere(w, "Zone", at, radius);
  zone.GetComponent<SphereShape>()->isTrigger = true;
  return zone;
}

// A stay is reported in every step of the overlap, unlike a collision begin, which comes once per
// meeting. Each kind of visitor is built by a lambda without captures, which converts to the plain
// function pointer in the table.
TEST(TriggerTest, ReportsEachOverlappingKindEveryStepAndStopsWhenItLeaves) {
  struct Case {
    const char* name;
    SceneObject& (*make)(TestWorld&);
  };
  const Case cases[] = {
      {"static box", [](TestWorld& w) -> SceneObject& { return AddBox(w, "Visitor", Vec3(0), Vec3(0.5f)); }},
      {"dynamic body",
       [](TestWorld& w) -> SceneObject& {
         SceneObject& o = AddBox(w, "Visitor", Vec3(0), Vec3(0.5f));
         o.AddComponent<PhysicsBody>().useGravity = false;
         return o;
       }},
      {"capsule controller",
       [](TestWorld& w) -> SceneObject& { return AddCharacter(w, "Visitor", Vec3(0)).object(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    auto& rec = AddTriggerSphere(w, Vec3(0), 2).AddComponent<PhysicsRecorder>();
    SceneObject& visitor = c.make(w);
    for (int step = 0; step < 5; ++step) {
      // Cleared before each step, so the count of one below belongs to that step alone and a
      // doubled report cannot hide behind a missed one.
      rec.Clear();
      StepFixed(w);
      ASSERT_EQ(rec.StaysOf("Visitor"), 1) << "step " << step;
      ASSERT_EQ(rec.stays.size(), 1u);
    }
    // Ten metres out is far beyond the radius of 2, so not even the first step after the move may
    // report the visitor.
    visitor.node().SetPosition(Vec3(10, 0, 0));
    rec.Clear();
    StepFixed(w, 3);
    EXPECT_TRUE(rec.stays.empty());
  }
}

// The corner box comes no nearer than (0.75, 0.75, 0.75), about 1.30 from the centre, and the
// ball's surface no nearer than 1.47 - 0.1 = 1.37. Both are outside the radius of 1, though their
// bounds overlap the sphere's.
TEST(TriggerTest, ShapesInsideTheBoundsButOutsideTheVolumeAreNeverReported) {
  TestWorld w;
  auto& rec = AddTriggerSphere(w, Vec3(0), 1).AddComponent<PhysicsRecorder>();
  // Both sit inside the sphere's bounding cube, near its corners, clear of the ball itself.
  AddBox(w, "CornerBox", Vec3(0.85f), Vec3(0.2f));
  SceneObject& ball = AddSphere(w, "CornerBall", Vec3(-0.85f, 0.85f, 0.85f), 0.1f);
  ball.AddComponent<PhysicsBody>().useGravity = false;
  AddBox(w, "Inside", Vec3(0.5f, 0, 0), Vec3(0.2f));  // a real overlap, so the trigger is seen to work
  StepFixed(w, 10);
  EXPECT_EQ(rec.StaysOf("CornerBox"), 0);
  EXPECT_EQ(rec.StaysOf("CornerBall"), 0);
  EXPECT_EQ(rec.StaysOf("Inside"), 10);
  std::vector<CollisionShape*> found;
  // The same sphere asked as a query finds just the inside box; the trigger itself is left out by
  // default.
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0), 1, found), 1);
}

TEST(TriggerTest, TriggerOnABodysChildReportsToTheChildAndTheBody) {
  TestWorld w;
  SceneObject& car = AddBox(w, "Car", Vec3(0, 5, 0), Vec3(1));
  car.AddComponent<PhysicsBody>().isKinematic = true;
  auto& carRec = car.AddComponent<PhysicsRecorder>();
  SceneObject& sensor = AddSphere(w, "Sensor", Vec3(0, 0, 3), 1);
  // With false the sensor's position becomes an offset from the car, which puts it at (0, 5, 3),
  // within reach of the post at z = 3.5.
  sensor.node().SetParent(&car.node(), false);
  sensor.GetComponent<SphereShape>()->isTrigger = true;
  auto& sensorRec = sensor.AddComponent<PhysicsRecorder>();
  AddBox(w, "Post", Vec3(0, 5, 3.5f), Vec3(0.2f));
  StepFixed(w);
  EXPECT_EQ(sensorRec.StaysOf("Post"), 1);
  EXPECT_EQ(carRec.StaysOf("Post"), 1);
  EXPECT_EQ(carRec.StaysOf("Car"), 0);  // a trigger never reports its own body
}

// Deactivates A, destroys B and spawns a box at the origin for every report.
class Remover : public Component {
 public:
  static constexpr std::string_view kTypeName = "PhysicsTestRemover";
  using Base = Component;
  void OnTriggerStay(CollisionShape& other) override {
    ++calls;
    if (other.object().name() == "A") other.object().SetActive(false);
    if (other.object().name() == "B") scene().Destroy(other.object());
    scene().CreateObject("Spawned").AddComponent<BoxShape>();
  }
  int calls = 0;
};

// Both A and B must still be reported although the handler removes each of them and adds boxes in
// the middle of the reporting. Boxes spawned in a step are first reported in the next one, so each
// step makes exactly two calls.
TEST(TriggerTest, HandlersMayDestroyAndDeactivateWhatTheyAreToldAbout) {
  TestWorld w;
  auto& remover = AddTriggerSphere(w, Vec3(0), 2).AddComponent<Remover>();
  SceneObject& a = AddBox(w, "A", Vec3(0.5f, 0, 0), Vec3(0.5f));
  AddBox(w, "B", Vec3(-0.5f, 0, 0), Vec3(0.5f));
  StepFixed(w);
  EXPECT_EQ(remover.calls, 2);
  EXPECT_FALSE(a.activeInHierarchy());
  remover.calls = 0;
  StepFixed(w);
  EXPECT_EQ(remover.calls, 2);  // the two spawned boxes at the origin, nothing else
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
