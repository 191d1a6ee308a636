// The heap's peaks over a run: what a soak compares to say the heap stayed flat.

#include <memory>

#include <gtest/gtest.h>

#include "app/run/run_report.h"
#include "platform/services/heap_counter.h"

namespace pq::test {
namespace {

TEST(HeapPeaks, TheLastMinuteSeesWhatTheRunStillHoldsAndTheFirstDoesNot) {
  if (!HeapBytesInUse()) GTEST_SKIP() << "this build's allocator does not say what it holds";
  app::HeapPeaks peaks(1);
  double t = 0;
  for (; t < 60; t += 1) peaks.FrameDone(t);
  constexpr size_t kHeld = 64u << 20;
  const auto held = std::make_unique<char[]>(kHeld);  // a leak's worth, kept to the end
  held[0] = 1;
  for (; t < 200; t += 1) peaks.FrameDone(t);
  ASSERT_TRUE(peaks.firstMinute() && peaks.lastMinute());
  EXPECT_GE(*peaks.lastMinute(), *peaks.firstMinute() + kHeld);
}

}  // namespace
}  // namespace pq::test
