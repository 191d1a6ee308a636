#include "app/frontend/slowest_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frontend/frame_drawer.h"

namespace pq::app {
namespace {

// Frames at 60 per second with one gap of `hitch` seconds after `before` of them; then `after`
// more frames at 60 per second.
double SlowestAfter(int before, double hitch, int after) {
  SlowestFrame slowest;
  for (int i = 0; i < before; ++i) slowest.Add(1.0 / 60);
  if (hitch > 0) slowest.Add(hitch);
  for (int i = 0; i < after; ++i) slowest.Add(1.0 / 60);
  return slowest.milliseconds();
}

TEST(SlowestFrame, OneHitchStaysReadableForAboutASecondAndThenGoes) {
  struct Case {
    int before;
    double hitch;
    int after;
    double expectedMs;
  };
  const std::vector<Case> cases{
      {0, 0, 0, 0},               // nothing drawn yet
      {30, 0, 30, 1000.0 / 60},   // smooth frames: one frame's time
      {30, 0.2, 0, 200},          // the hitch itself
      {30, 0.2, 40, 200},         // still there in the window after it
      {30, 0.2, 150, 1000.0 / 60},  // gone two windows later
  };
  for (const auto& [before, hitch, after, expectedMs] : cases) {
    EXPECT_NEAR(SlowestAfter(before, hitch, after), expectedMs, 1e-6)
        << before << " frames, a gap of " << hitch << " s, " << after << " frames";
  }
}

TEST(SlowestFrame, AClockGoingBackIsNotAFrame) {
  SlowestFrame slowest;
  slowest.Add(-5);
  slowest.Add(0.0 / 0.0);
  EXPECT_EQ(slowest.milliseconds(), 0);
}

TEST(SlowestFrame, TheDebugLineNamesTheSlowestFrameAndFlagsAHitch) {
  const gl::RenderStats stats{};
  EXPECT_EQ(DrawingReadout(60, stats).find("max"), std::string::npos) << "unknown: not shown";
  const std::string smooth = DrawingReadout(60, stats, 17);
  EXPECT_NE(smooth.find("60 fps, max 17 ms |"), std::string::npos) << smooth;
  EXPECT_EQ(smooth.find("SLOW"), std::string::npos) << smooth;
  const std::string hitch = DrawingReadout(40, stats, 180);
  EXPECT_NE(hitch.find("40 fps, max 180 ms SLOW |"), std::string::npos) << hitch;
}

}  // namespace
}  // namespace pq::app
