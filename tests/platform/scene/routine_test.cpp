// Timed routines: waits in game time, the first step inside the starting call, and their end.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/test_world.h"

namespace pq::test {
namespace {

// Its routines are member coroutines that write to the component's own fields, so what a routine
// did can be read from outside after any frame.
class Waiter : public Component {
 public:
  static constexpr std::string_view kTypeName = "Waiter";
  using Base = Component;
  std::vector<uint64_t> stepFrames;  // frame count at each step
  int finished = 0;

  Routine WaitThenMark(float seconds) {
    stepFrames.push_back(time().frameCount);
    co_await Wait(seconds);
    stepFrames.push_back(time().frameCount);
    ++finished;
  }
  Routine Loop(float every) {
    // Has no end of its own, so it runs until something stops it.
    for (;;) {
      co_await Wait(every);
      stepFrames.push_back(time().frameCount);
    }
  }
  Routine DestroysItsOwnObject() {
    co_await Wait(0.1f);
    // Counted before the destruction, because no member may be touched once the component is gone.
    ++finished;
    scene().DestroyNow(object());  // the component is freed under this very step
  }
  Routine StopsItself() {
    stepFrames.push_back(time().frameCount);
    co_await Wait(0.1f);
    object().SetActive(false);  // ends this very routine
    // Still reached: deactivation does not cut a running step short, it only keeps the routine
    // from resuming after its next wait.
    stepFrames.push_back(time().frameCount);
    co_await Wait(0.1f);
    // A marker that must not appear; it would make stepFrames three long.
    stepFrames.push_back(999);
  }
};
const TypeRegistration<Waiter> kWaiterType;

TEST(Routine, RunsToItsFirstWaitInsideTheStartingCall) {
  TestWorld w;
  Waiter& c = w.Create().AddComponent<Waiter>();
  c.StartRoutine(c.WaitThenMark(1));
  ASSERT_EQ(c.stepFrames.size(), 1u);
  // No frame has run yet, so the step recorded frame 0.
  EXPECT_EQ(c.stepFrames[0], 0u);
}

TEST(Routine, WaitsAreInScaledGameTime) {
  struct Case {
    float timeScale, wait;
    int framesBeforeResume;  // at 60 frames per second
  };
  // Frames are wait / scale * 60: a wait of 3 at half speed takes 3 / 0.5 * 60 = 360, and a wait
  // of 1 at double speed takes 30.
  for (auto [scale, wait, frames] : {Case{1, 1, 60}, Case{0.5f, 3, 360}, Case{1, 0.5f, 30}, Case{2, 1, 30}}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale << " wait " << wait);
    TestWorld w;
    w.time().timeScale = scale;
    Waiter& c = w.Create().AddComponent<Waiter>();
    c.StartRoutine(c.WaitThenMark(wait));
    // Stops one frame short, so that a wait ending early is caught as well as one ending late.
    w.Step(frames - 1);
    EXPECT_EQ(c.finished, 0);
    w.Step(1);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(c.stepFrames.back(), uint64_t(frames));
  }
}

TEST(Routine, AFrameStepThatIsNotANumberPassesNoTimeAndTheClockRunsOn) {
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    TestWorld w;
    Waiter& c = w.Create().AddComponent<Waiter>();
    c.StartRoutine(c.WaitThenMark(1));
    w.Step(30);
    // The 30 frames before give 0.5 s. The bad frame must add nothing, so 30 more complete the
    // wait of 1 s.
    w.engine().Frame(bad);
    EXPECT_NEAR(w.time().gameTime, 0.5, 1e-4);
    w.Step(30);
    EXPECT_EQ(c.finished, 1);
  }
}

TEST(Routine, AWaitOfZeroResumesInTheNextFrame) {
  TestWorld w;
  Waiter& c = w.Create().AddComponent<Waiter>();
  c.StartRoutine(c.Loop(0));
  w.Step(3);
  // One step per frame: a zero wait still yields, or the endless loop would never leave the
  // starting call.
  EXPECT_EQ(c.stepFrames, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(Routine, EndsWithItsOwnerOrItsObjectsDeactivation) {
  for (const std::string how : {"destroy object", "remove component", "deactivate", "deactivate parent"}) {
    SCOPED_TRACE(how);
    TestWorld w;
    SceneObject& parent = w.Create("parent");
    SceneObject& o = w.Create("o", Vec3(0), &parent.node());
    Waiter& c = o.AddComponent<Waiter>();
    c.StartRoutine(c.Loop(0.5f));
    w.Advance(0.5);
    ASSERT_EQ(c.stepFrames.size(), 1u);
    // The loop has stepped once and is waiting again, so there is a live routine to end.
    EXPECT_EQ(w.engine().routines().WaitingCount(), 1u);
    if (how == "destroy object") w.scene().Destroy(o);
    if (how == "remove component") w.scene().Destroy(c);
    if (how == "deactivate") o.SetActive(false);
    if (how == "deactivate parent") parent.SetActive(false);
    // Long enough for about four more steps of 0.5 s if the routine were still running.
    w.Advance(2);
    EXPECT_EQ(w.engine().routines().WaitingCount(), 0u);
    // Only in these cases does the component still exist, so `c` may be read.
    if (how.starts_with("deactivate")) {
      EXPECT_EQ(c.stepFrames.size(), 1u);
      // Switches both on, whichever was turned off; for the other the call changes nothing.
      o.SetActive(true);
      parent.SetActive(true);
      w.Advance(2);
      EXPECT_EQ(c.stepFrames.size(), 1u);  // activation does not bring a stopped routine back
    }
  }
}

TEST(Routine, ARoutineThatDeactivatesItsOwnObjectEndsThere) {
  TestWorld w;
  Waiter& c = w.Create().AddComponent<Waiter>();
  c.StartRoutine(c.StopsItself());
  w.Advance(1);
  EXPECT_EQ(c.stepFrames.size(), 2u);  // the step that deactivated ran to its next wait, no further
  EXPECT_EQ(w.engine().routines().WaitingCount(), 0u);
}

TEST(Routine, ARoutineMayDestroyItsOwnObjectAtOnce) {
  TestWorld w;
  SceneObject& o = w.Create();
  Waiter& c = o.AddComponent<Waiter>();
  const Ref<SceneObject> ref(&o);
  c.StartRoutine(c.DestroysItsOwnObject());
  w.Advance(0.5);
  EXPECT_FALSE(ref);
  EXPECT_EQ(w.engine().routines().WaitingCount(), 0u);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST(Routine, StopRoutineEndsOnlyThatOne) {
  TestWorld w;
  Waiter& c = w.Create().AddComponent<Waiter>();
  const RoutineId first = c.StartRoutine(c.WaitThenMark(1));
  // Same wait as the first, so without the stop both would finish and the count would be 2.
  c.StartRoutine(c.WaitThenMark(1));
  c.StopRoutine(first);
  w.Advance(1.1);
  EXPECT_EQ(c.finished, 1);
}

}  // namespace
}  // namespace pq::test
