/*
 * Turns clock readings and heap counter readings into benchmark counters: each Stop needs a Start
 * before it, and both reports come after the timed loop.
 */
#include "frame_loop.h"

#include "platform/services/heap_counter.h"

namespace pq::bench {

double FrameTimer::Stop(benchmark::State& state) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  state.SetIterationTime(seconds);
  times_.Add(seconds * 1000);
  return seconds * 1000;
}

void FrameTimer::Report(benchmark::State& state) const {
  if (times_.count() == 0) return;
  state.counters["ms_mean"] = times_.mean();
  state.counters["ms_median"] = times_.Quantile(0.5);
  state.counters["ms_p99"] = times_.Quantile(0.99);
}

AllocationWindow::AllocationWindow() : before_(HeapAllocations()) {}

void AllocationWindow::Report(benchmark::State& state, int64_t frames, const char* name) const {
  const std::optional<uint64_t> after = HeapAllocations();
  if (!before_ || !after || frames <= 0) return;
  // Readings of 100 before and 700 after, with 120 made outside, over 60 frames give (700 - 100 -
  // 120) / 60 = 8.
  state.counters[name] = double(*after - *before_ - outside_) / double(frames);
}

}  // namespace pq::bench
