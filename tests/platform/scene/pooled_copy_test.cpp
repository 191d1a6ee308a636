// Pooled copies of a template: destroyed, they are parked; the next copy of that template is the
// parked one again, as a fresh copy would be.

#include <gtest/gtest.h>

#include "platform/physics.h"
#include "platform/scene/probe_components.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// Counts the hooks of a copy's lives.
class LifeCounter : public Component {
 public:
  // The template names its components by this string, so it must stay equal to the "type" entry in
  // kTwoPartTemplate.
  static constexpr std::string_view kTypeName = "LifeCounter";
  using Base = Component;
  // These are not reflected fields and no hook resets them, so they add up over all lives of one
  // pooled copy. A copy used twice shows one create but two enables.
  int creates = 0, starts = 0, enables = 0, reuses = 0, sceneEnds = 0;
  void OnCreate() override { ++creates; }
  void OnStart() override { ++starts; }
  void OnEnable() override { ++enables; }
  void OnReuse() override { ++reuses; }
  void OnSceneEnd() override { ++sceneEnds; }
};
const TypeRegistration<LifeCounter> kLifeCounterType;

// A root with a probe pointing at its own child, the child with a probe of its own.
constexpr const char* kTwoPartTemplate = R"({"objects": [
  {"id": "root", "components": [{"type": "Probe", "value": 3, "label": "root", "other": "part"},
                                {"type": "LifeCounter"}]},
  {"id": "part", "parent": "root", "position": [0, 1, 0],
   "components": [{"type": "Probe", "value": 7}]}]})";

// Registers the two-part template in a world and keeps the one reference that every copy is made
// from.
struct Pooled {
  TemplateRef source;
  explicit Pooled(TestWorld& w) {
    w.AddTemplate("Test/TwoParts", kTwoPartTemplate);
    source = w.engine().resources().Load("Test/TwoParts");
  }
  // Passing the same source each time is what lets a parked copy of it be found again.
  SceneObject& Make(TestWorld& w, Vec3 at = Vec3(0)) { return w.scene().InstantiatePooled(source, at, kIdentityRotation); }
};

// The root must have a child, as front() on an empty list is undefined.
SceneObject& PartOf(SceneObject& root) { return root.node().children().front()->object(); }

TEST(PooledCopy, ADestroyedCopyIsGoneToTheGameAndTheNextCopyIsItAgainAsTheTemplateHasIt) {
  TestWorld w;
  Pooled pool(w);
  const size_t emptyScene = w.scene().objectCount();
  SceneObject& first = pool.Make(w);
  // Runs a frame so that the first life gets its OnStart before it is worn and destroyed.
  w.Step();
  // What its life changed: fields, a flag, a pose, a component switched off.
  Probe& probe = Required(first.GetComponent<Probe>());
  probe.value = 99;
  probe.label = "worn";
  probe.other.Reset();
  PartOf(first).SetActive(false);
  PartOf(first).node().SetLocalPosition({5, 5, 5});
  Required(PartOf(first).GetComponent<Probe>()).SetEnabled(false);
  // Handles to the first life. The plain references stay usable after Destroy only because the
  // pool keeps the memory, while these must turn false.
  const Ref<SceneObject> oldRef(&first);
  const Ref<Probe> oldProbe(&probe);

  w.scene().Destroy(first);
  w.Step();
  EXPECT_FALSE(oldRef);
  EXPECT_FALSE(oldProbe);
  EXPECT_EQ(w.scene().objectCount(), emptyScene);
  // Parked objects are counted, not copies: the root and its part make 2.
  EXPECT_EQ(w.scene().parkedCount(), 2u);
  EXPECT_TRUE(w.scene().FindAll<Probe>().empty());
  for (const Node* root : w.scene().roots()) EXPECT_NE(&root->object(), &first);

  // A position other than the default shows that the reused root is placed anew, while its part
  // goes back to the template's local position.
  SceneObject& second = pool.Make(w, {1, 2, 3});
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(w.scene().parkedCount(), 0u);
  EXPECT_TRUE(second.activeInHierarchy());
  EXPECT_EQ(second.node().position(), Vec3(1, 2, 3));
  Probe& again = Required(second.GetComponent<Probe>());
  EXPECT_EQ(again.value, 3);
  EXPECT_EQ(again.label, "root");
  EXPECT_EQ(again.other.get(), &PartOf(second));  // into its own tree, as a fresh copy's
  EXPECT_TRUE(PartOf(second).activeSelf());
  EXPECT_EQ(PartOf(second).node().localPosition(), Vec3(0, 1, 0));
  EXPECT_TRUE(Required(PartOf(second).GetComponent<Probe>()).enabled());
  EXPECT_EQ(w.scene().FindAll<Probe>().size(), 2u);
  EXPECT_FALSE(oldRef);  // the new life has handles of its own

  // No Step has run since the second Make, so the single start belongs to the first life. The two
  // enables are one for each life, and the one reuse marks the second.
  const LifeCounter& life = Required(second.GetComponent<LifeCounter>());
  EXPECT_EQ(life.creates, 1);
  EXPECT_EQ(life.starts, 1);
  EXPECT_EQ(life.enables, 2);
  EXPECT_EQ(life.reuses, 1);
}

TEST(PooledCopy, AFilledPoolWaitsOutOfTheGameAndItsCopiesStartAsFreshOnesWhenTaken) {
  TestWorld w;
  Pooled pool(w);
  const size_t emptyScene = w.scene().objectCount();
  const size_t roots = w.scene().roots().size();
  // The number is how many copies should be waiting, not how many to add. After 3, asking for 2
  // changes nothing, so 3 copies of 2 objects give 6 parked.
  w.scene().FillPool(pool.source, 3);
  w.scene().FillPool(pool.source, 2);  // already waiting: nothing more is made
  w.Step();
  EXPECT_EQ(w.scene().parkedCount(), 6u);  // three copies of two parts
  EXPECT_EQ(w.scene().objectCount(), emptyScene);
  EXPECT_EQ(w.scene().roots().size(), roots);
  EXPECT_TRUE(w.scene().FindAll<LifeCounter>().empty());

  SceneObject& taken = pool.Make(w, {4, 0, 0});
  // Taking one copy takes both its objects: 6 - 2 = 4.
  EXPECT_EQ(w.scene().parkedCount(), 4u);
  w.Step();
  const LifeCounter& life = Required(taken.GetComponent<LifeCounter>());
  EXPECT_EQ(life.creates, 1);
  EXPECT_EQ(life.starts, 1);  // its first start: the filling made it and parked it unstarted
  // A copy from a filled pool gets OnReuse on its first use too, although it was never in play
  // before.
  EXPECT_EQ(life.reuses, 1);
  EXPECT_EQ(Required(taken.GetComponent<Probe>()).other.get(), &PartOf(taken));
  EXPECT_EQ(taken.node().position(), Vec3(4, 0, 0));
}

TEST(PooledCopy, ADelayedDestructionOfOneLifeDoesNotEndTheNext) {
  TestWorld w;
  Pooled pool(w);
  SceneObject& first = pool.Make(w);
  // The delayed call is left pending while the plain one ends this life at once, so its 3 seconds
  // run out during the next life.
  w.scene().Destroy(first, 3.0f);
  w.scene().Destroy(first);
  w.Step();
  SceneObject& second = pool.Make(w);
  // The rest proves something only if the same object came back, hence an ASSERT.
  ASSERT_EQ(&second, &first);
  const Ref<SceneObject> life(&second);
  // Goes past the 3 second mark of the first life's delayed destruction.
  w.Advance(3.5);
  EXPECT_TRUE(life);
  EXPECT_TRUE(second.activeSelf());
}

TEST(PooledCopy, ACopyWhosePartsChangedIsFreedAndAFreshOneMade) {
  struct Case {
    const char* change;
  };
  for (auto [change] : {Case{"a component added"}, Case{"a component removed"}, Case{"a child destroyed"},
                        Case{"a child added"}, Case{"moved under another object"}}) {
    SCOPED_TRACE(change);
    TestWorld w;
    Pooled pool(w);
    SceneObject& first = pool.Make(w);
    // A std::string makes the comparisons below compare text, where two const char* would compare
    // addresses.
    const std::string what = change;
    if (what == "a component added") first.AddComponent<LoudProbe>();
    if (what == "a component removed") w.scene().Destroy(Required(PartOf(first).GetComponent<Probe>()));
    if (what == "a child destroyed") w.scene().Destroy(PartOf(first));
    if (what == "a child added") w.Create("extra", Vec3(0), &first.node());
    if (what == "moved under another object") first.node().SetParent(&w.Create("holder").node());
    // Lets the part destructions asked for above take effect before the whole copy is destroyed.
    w.Step();
    const Ref<LifeCounter> firstLife(first.GetComponent<LifeCounter>());
    w.scene().Destroy(first);
    w.Step();

    SceneObject& second = pool.Make(w);
    EXPECT_FALSE(firstLife);
    EXPECT_EQ(w.scene().parkedCount(), 0u);
    EXPECT_EQ(Required(second.GetComponent<LifeCounter>()).creates, 1);
    // The template's root has one child and two components. A kept copy with the extra child would
    // show 2 here, one with its child destroyed 0, and one with the added LoudProbe 3 components
    // below.
    EXPECT_EQ(second.node().children().size(), 1u);
    EXPECT_EQ(second.components().size(), 2u);
  }
}

TEST(PooledCopy, ParkedCopiesGetNoSceneEndAndGoWithTheScene) {
  TestWorld w;
  Pooled pool(w);
  ASSERT_EQ(w.scene().objectCount(), 0u);
  // Taken after the template is loaded but before any copy exists, so the count must come back to
  // exactly this once the scene is cleared.
  const size_t live = w.engine().registry().LiveCount();
  SceneObject& first = pool.Make(w);
  w.Step();
  // Read again while the copy is parked, which works because parking keeps the component. It must
  // not be touched after Clear.
  LifeCounter& life = Required(first.GetComponent<LifeCounter>());
  w.scene().Destroy(first);
  w.Step();
  ASSERT_EQ(w.scene().parkedCount(), 2u);
  w.scene().RunSceneEndHooks();
  EXPECT_EQ(life.sceneEnds, 0);
  w.scene().Clear();
  EXPECT_EQ(w.scene().parkedCount(), 0u);
  EXPECT_EQ(w.scene().objectCount(), 0u);
  EXPECT_EQ(w.engine().registry().LiveCount(), live);
  // A copy after the scene is gone is a fresh one.
  EXPECT_EQ(Required(pool.Make(w).GetComponent<LifeCounter>()).creates, 1);
}

TEST(PooledCopy, AReusedBodyStartsAtRestWhereItIsPut) {
  TestWorld w;
  // Gravity is off so that only leftover velocity could move the ball, and its position can be
  // compared exactly.
  w.AddTemplate("Test/Ball", R"({"objects": [{"id": "ball", "components": [
    {"type": "PhysicsBody", "mass": 1, "useGravity": false}, {"type": "SphereShape", "radius": 0.1}]}]})");
  const TemplateRef ball = w.engine().resources().Load("Test/Ball");
  SceneObject& first = w.scene().InstantiatePooled(ball, {0, 50, 0}, kIdentityRotation);
  PhysicsBody& body = Required(first.GetComponent<PhysicsBody>());
  body.SetVelocity({3, 0, 0});
  body.SetAngularVelocity({0, 2, 0});
  w.Step(3);
  w.scene().Destroy(first);
  w.Step();
  // Counted while the ball is parked and its shape is out of the physics world, so taking it again
  // must add exactly one.
  const int shapes = w.engine().physics().shapeCount();

  SceneObject& second = w.scene().InstantiatePooled(ball, {10, 50, 0}, kIdentityRotation);
  ASSERT_EQ(&second, &first);
  EXPECT_EQ(w.engine().physics().shapeCount(), shapes + 1);
  // `body` was fetched in the first life and is still the right component, since the assertion
  // above showed that the object is the same.
  EXPECT_EQ(body.velocity(), Vec3(0));
  EXPECT_EQ(body.angularVelocity(), Vec3(0));
  // Gives a leftover velocity time to show: 3 units per second over 5 frames at 60 per second
  // would shift the ball by 0.25.
  w.Step(5);
  EXPECT_EQ(second.node().position(), Vec3(10, 50, 0));
}

}  // namespace
}  // namespace pq::test
