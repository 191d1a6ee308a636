// Destruction, references and the start point.

#include <vector>

#include <gtest/gtest.h>

#include "platform/scene/probe_components.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// Destroys a target from inside its frame hook and records whether the Ref was still set then.
class Destroyer : public Component {
 public:
  static constexpr std::string_view kTypeName = "Destroyer";
  using Base = Component;
  Ref<SceneObject> target;
  bool setAfterDestroy = false;
  void OnFrame() override {
    // The target is gone from the second frame on, and without this guard `*target` would then
    // dereference an empty Ref.
    if (!target) return;
    scene().Destroy(*target);
    // Read in the same hook, straight after Destroy: a Ref that still converts to true here shows
    // that Destroy only marks the object and leaves the removal for later.
    setAfterDestroy = bool(target);
  }
};
const TypeRegistration<Destroyer> kDestroyerType;

TEST(Lifetime, RefToObjectDestroyedInFrameIsSetUntilTheEndOfThatFrame) {
  TestWorld w;
  SceneObject& victim = w.Create("victim");
  Probe& probe = victim.AddComponent<Probe>();
  Ref<SceneObject> objectRef(&victim);
  Ref<Probe> componentRef(&probe);
  Destroyer& d = w.Create("destroyer").AddComponent<Destroyer>();
  d.target = objectRef;

  // One step covers both halves: the frame hook that calls Destroy, and the end of the frame,
  // where the victim really goes.
  w.Step();
  EXPECT_TRUE(d.setAfterDestroy);
  EXPECT_FALSE(objectRef);
  // Only the object was destroyed, yet the Ref to its component empties with it.
  EXPECT_FALSE(componentRef);
  EXPECT_EQ(objectRef.get(), nullptr);
  // An empty Ref has two faces: get() quietly gives null, while -> throws, so code that expects a
  // target to vanish has to test first.
  EXPECT_THROW(objectRef->name(), MissingReference);
}

TEST(Lifetime, DelayedDestroyEmptiesTheRefOnlyOnceItsGameTimeHasCome) {
  TestWorld w;
  w.time().timeScale = 0.5f;  // 2 s of game time take 4 s of frames
  SceneObject& victim = w.Create("victim");
  Ref<SceneObject> ref(&victim);
  w.scene().Destroy(victim, 2.0f);
  // The 4 s span 240 steps, so each is 1/60 s and adds 1/120 s of game time. After 239 the clock
  // stands near 1.99 s, just short of the 2 s delay; the next step reaches it.
  w.Step(239);
  EXPECT_TRUE(ref) << "game time " << w.time().gameTime;
  w.Step(1);
  EXPECT_FALSE(ref) << "game time " << w.time().gameTime;
}

TEST(Lifetime, AReusedSlotNeverRevivesAnOldRef) {
  TestWorld w;
  SceneObject& first = w.Create("first");
  const Ref<SceneObject> old(&first);
  const uint32_t slot = old.handle().index;
  // DestroyNow rather than Destroy: the slot has to be free before the loop below creates
  // anything, with no step in between.
  w.scene().DestroyNow(first);
  // Creating objects reuses freed slots; the old handle must stay empty whichever one it gets.
  for (int i = 0; i < 8; ++i) {
    SceneObject& o = w.Create("new");
    if (o.handle().index == slot) {
      // Index and generation together identify an object, so a newcomer in the same slot differs
      // from the old handle by its generation alone.
      EXPECT_NE(o.handle().generation, old.handle().generation);
      break;
    }
  }
  EXPECT_FALSE(old);
}

// Reads the probe's destroy count from its own OnDestroy, which runs after the probe's.
class Watch : public Component {
 public:
  static constexpr std::string_view kTypeName = "Watch";
  using Base = Component;
  Ref<Probe> probe;
  // Points at a variable of the test, because the watch itself is already gone when the result is
  // read.
  int* seen = nullptr;
  // -1 tells a probe that can no longer be reached from one whose count is still 0. The expected 1
  // therefore also needs the Ref to resolve while the destroy hooks run.
  void OnDestroy() override { *seen = probe ? probe->destroys : -1; }
};
const TypeRegistration<Watch> kWatchType;

TEST(Lifetime, DestroyingAnObjectTakesItsSubtreeAndCallsOnDestroyOnce) {
  TestWorld w;
  SceneObject& parent = w.Create("parent");
  SceneObject& child = w.Create("child", Vec3(0), &parent.node());
  Probe& p = child.AddComponent<Probe>();
  Ref<Probe> ref(&p);
  int destroysSeen = 0;
  // Added after the probe on purpose: the order in which the two destroy hooks run is what the
  // count below depends on.
  Watch& watch = child.AddComponent<Watch>();
  watch.probe = ref;
  watch.seen = &destroysSeen;

  w.scene().Destroy(parent);
  w.scene().Destroy(parent);  // twice is harmless
  w.Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(destroysSeen, 1);  // the probe's OnDestroy ran before the watch's, and only once
  EXPECT_EQ(w.scene().objectCount(), 0u);
  EXPECT_TRUE(w.scene().roots().empty());
}

TEST(Lifetime, RemovingAComponentKeepsTheObject) {
  TestWorld w;
  SceneObject& o = w.Create("o");
  Probe& p = o.AddComponent<Probe>();
  Ref<Probe> ref(&p);
  w.scene().Destroy(p);
  // Removing a single component waits for the end of the frame too, just as removing an object
  // does.
  EXPECT_TRUE(ref);
  w.Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(o.GetComponent<Probe>(), nullptr);
  EXPECT_TRUE(Ref<SceneObject>(&o));
}

// Spawns a probe from the hook named by `when`, and sets its value right after.
class Spawner : public Component {
 public:
  static constexpr std::string_view kTypeName = "Spawner";
  using Base = Component;
  std::string when;
  Ref<Probe> spawned;
  bool startedInsideCall = false;
  void OnStart() override {
    if (when == "start") Spawn();
    if (when == "routine") StartRoutine(SpawnLater());
  }
  void OnFrame() override {
    // The test on `spawned` limits this to one probe; otherwise each frame would make another and
    // move the Ref to it.
    if (when == "frame" && !spawned) Spawn();
  }
  Routine SpawnLater() {
    co_await Wait(0.1f);
    Spawn();
  }
  void Spawn() {
    SceneObject& o = scene().CreateObject("spawned");
    Probe& p = o.AddComponent<Probe>();
    p.value = 7;
    spawned = Ref<Probe>(&p);
    // Taken before Spawn returns, so it would catch a start hook run by AddComponent itself.
    startedInsideCall = p.starts > 0;
  }
};
const TypeRegistration<Spawner> kSpawnerType;

TEST(Lifetime, AComponentCreatedDuringACallStartsAtTheNextStartPointNeverInsideIt) {
  for (const std::string when : {"start", "frame", "routine"}) {
    SCOPED_TRACE(when);
    TestWorld w;
    Spawner& s = w.Create("spawner").AddComponent<Spawner>();
    // Set in time because AddComponent does not run OnStart, which reads it.
    s.when = when;
    // Long enough for the slowest case: the routine waits 0.1 s, and the probe it makes then still
    // needs a start point.
    w.Advance(0.5);
    ASSERT_TRUE(s.spawned);
    EXPECT_FALSE(s.startedInsideCall);
    EXPECT_EQ(s.spawned->starts, 1);
    EXPECT_EQ(s.spawned->valueAtStart, 7);  // the field set after creation was seen
  }
}

TEST(Lifetime, FieldsSetOnAFreshCopyAreSeenByItsStartHook) {
  TestWorld w;
  const Template& t = w.AddTemplate("Test/Probe", R"({"objects": [{"id": "p", "components": [{"type": "Probe", "value": 1}]}]})");
  SceneObject& copy = w.scene().Instantiate(t, Vec3(1, 2, 3), kIdentityRotation);
  Probe* p = copy.GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  // The create hook has already run inside Instantiate, while the start hook waits for the next
  // step. That gap lets the caller replace the template's 1 with 42.
  EXPECT_EQ(p->creates, 1);
  EXPECT_EQ(p->starts, 0);
  p->value = 42;
  w.Step();
  EXPECT_EQ(p->valueAtStart, 42);
  EXPECT_EQ(t.root().GetComponent<Probe>()->starts, 0);  // the template itself never runs
}

TEST(Lifetime, ComponentsOnInactiveObjectsStartWhenActivated) {
  TestWorld w;
  SceneObject& o = w.Create("o");
  o.SetActive(false);
  Probe& p = o.AddComponent<Probe>();
  w.Step(3);
  EXPECT_EQ(p.starts, 0);
  EXPECT_EQ(p.frames, 0);
  o.SetActive(true);
  w.Step();
  EXPECT_EQ(p.starts, 1);
  // Start and first frame hook fall in the same step, start first.
  EXPECT_EQ(p.frames, 1);
}

TEST(Lifetime, AHookThatHitsADestroyedRefEndsAndEverythingElseGoesOn) {
  TestWorld w;
  SceneObject& victim = w.Create("victim");
  Probe& target = victim.AddComponent<Probe>();
  Dereferencer& d = w.Create("d").AddComponent<Dereferencer>();
  d.target = Ref<Probe>(&target);
  Probe& bystander = w.Create("bystander").AddComponent<Probe>();

  w.Step();
  EXPECT_EQ(d.reached, 1);
  w.scene().Destroy(victim);
  w.Step();  // the victim still exists this frame
  EXPECT_EQ(d.reached, 2);
  w.Step(3);
  EXPECT_EQ(d.reached, 2);
  // One for each of the last three steps: a hook that fails is called again the next frame. The
  // bystander's 5 frames are 1 + 1 + 3.
  EXPECT_EQ(w.engine().missingReferenceCount(), 3);
  EXPECT_EQ(bystander.frames, 5);
}

// Throws as a game call might on bad data: an index past the end of a designer's list.
class Thrower : public Component {
 public:
  static constexpr std::string_view kTypeName = "Thrower";
  using Base = Component;
  std::vector<int> list;
  // The list stays empty, so at(0) throws std::out_of_range on every frame.
  void OnFrame() override { (void)list.at(0); }
};
const TypeRegistration<Thrower> kThrowerType;

TEST(Lifetime, AHookThatThrowsAnythingEndsIsCountedAndLoggedAndTheFrameGoesOn) {
  TestWorld w;
  w.Create("thrower").AddComponent<Thrower>();
  Probe& bystander = w.Create("bystander").AddComponent<Probe>();
  w.Step(3);
  EXPECT_EQ(bystander.frames, 3);
  EXPECT_EQ(w.engine().failedCallCount(), 3);
  // Other exceptions are counted apart from dereferences of an empty Ref.
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  ASSERT_FALSE(w.engine().log().Lines().empty());
  EXPECT_NE(w.engine().log().Lines().back().text.find("OnFrame of Thrower on \"thrower\" failed"), std::string::npos);
}

TEST(Lifetime, FindByTagAndEnumerateByTypeSeeOnlyActiveObjects) {
  TestWorld w;
  SceneObject& a = w.Create("a");
  a.SetTag("GameController");
  SceneObject& b = w.Create("b");
  b.SetTag("GameController");
  a.AddComponent<Probe>();
  b.AddComponent<LoudProbe>();
  EXPECT_EQ(w.scene().FindWithTag("GameController"), &a);
  EXPECT_EQ(w.scene().FindAll<Probe>().size(), 2u);  // the derived one counts
  EXPECT_EQ(w.scene().FindAll<LoudProbe>().size(), 1u);
  a.SetActive(false);
  EXPECT_EQ(w.scene().FindWithTag("GameController"), &b);
  // What remains is the LoudProbe on b, found through its base type.
  EXPECT_EQ(w.scene().FindAll<Probe>().size(), 1u);
  w.scene().DestroyNow(b);
  EXPECT_EQ(w.scene().FindWithTag("GameController"), nullptr);
  EXPECT_TRUE(w.scene().FindAll<Probe>().empty());
}

TEST(Lifetime, LookupsFollowHierarchyOrder) {
  TestWorld w;
  SceneObject& root = w.Create("root");
  SceneObject& first = w.Create("first", Vec3(0), &root.node());
  SceneObject& deep = w.Create("deep", Vec3(0), &first.node());
  SceneObject& second = w.Create("second", Vec3(0), &root.node());
  Probe& inDeep = deep.AddComponent<Probe>();
  Probe& inSecond = second.AddComponent<Probe>();
  EXPECT_EQ(root.GetComponentInChildren<Probe>(), &inDeep);  // depth first, before the next sibling
  deep.SetActive(false);
  EXPECT_EQ(root.GetComponentInChildren<Probe>(), &inSecond);
  EXPECT_EQ(root.GetComponentInChildren<Probe>(true), &inDeep);
  // The search upwards begins at the object itself, and finds its probe although the object is
  // inactive.
  EXPECT_EQ(deep.GetComponentInParent<Probe>(), &inDeep);
  Probe& onRoot = root.AddComponent<Probe>();
  EXPECT_EQ(second.GetComponentInParent<Probe>(), &inSecond);
  // `first` has no probe of its own, so the search climbs to the root and ignores the one below it
  // in `deep`.
  EXPECT_EQ(first.GetComponentInParent<Probe>(), &onRoot);
}

}  // namespace
}  // namespace pq::test
