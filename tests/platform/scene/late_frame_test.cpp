// The late frame hook: after everything else of the frame has moved, before drawing.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_world.h"

namespace pq::test {
namespace {

class Mover : public Component {
 public:
  static constexpr std::string_view kTypeName = "LateFrameMover";
  using Base = Component;
  std::vector<std::string>* journal = nullptr;  // what the frame did, in order
  void OnStart() override { StartRoutine(Step()); }
  void OnFrame() override { journal->push_back("frame"); }
  Routine Step() {
    for (;;) {
      co_await Wait(0);
      journal->push_back("routine");
    }
  }
};

class Follower : public Component {
 public:
  static constexpr std::string_view kTypeName = "LateFrameFollower";
  using Base = Component;
  std::vector<std::string>* journal = nullptr;
  void OnLateFrame() override { journal->push_back("late"); }
};

const TypeRegistration<Mover> kMoverType;
const TypeRegistration<Follower> kFollowerType;

TEST(LateFrame, RunsAfterEveryFrameHookAndRoutineAndBeforeDrawingOnlyWhileLive) {
  std::vector<std::string> seen;
  TestWorld w;
  // The follower is made first, so creation order alone would put it first.
  Follower& follower = w.Create("follower").AddComponent<Follower>();
  follower.journal = &seen;
  w.Create("mover").AddComponent<Mover>().journal = &seen;
  w.engine().onDraw = [&] { seen.push_back("draw"); };
  w.Step(1);
  seen.clear();
  w.Step(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"frame", "routine", "late", "draw"}));
  follower.SetEnabled(false);
  seen.clear();
  w.Step(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"frame", "routine", "draw"}));
  w.engine().onDraw = nullptr;
}

}  // namespace
}  // namespace pq::test
