#pragma once
// Frame loops for benchmarks that say what each frame cost: its time as mean, median and 99th
// percentile, and the heap allocations it made. Allocations are the program's own heap counter's
// (counted at malloc, so Bullet's, SQLite's and the GL driver's count too; nothing in sanitizer
// builds, which bring their own malloc).

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "app/run/run_report.h"
#include "platform/engine.h"
#include "platform/services/heap_counter.h"

namespace pq::bench {

// Per-iteration times of a benchmark that times itself (UseManualTime). Keeps no list of frames,
// so timing allocates nothing inside the frames it counts.
class FrameTimer {
 public:
  using Clock = std::chrono::steady_clock;
  void Start() { start_ = Clock::now(); }
  // Ends the iteration's timing and hands its time to the benchmark; returns it in milliseconds.
  double Stop(benchmark::State& state);
  // Adds ms_mean, ms_median and ms_p99 to the benchmark's counters.
  void Report(benchmark::State& state) const;
  uint64_t frames() const { return times_.count(); }
  double totalMilliseconds() const { return times_.mean() * double(times_.count()); }

 private:
  Clock::time_point start_;
  app::FrameTimes times_;
};

// The allocations of a stretch of frames; reports nothing in builds that cannot count.
class AllocationWindow {
 public:
  AllocationWindow();
  // Runs `work` inside the window without counting what it allocates: what drives the frames (the
  // bot's route finding, its presses) is not the game's cost.
  template <class Work>
  void Outside(Work&& work) {
    const std::optional<uint64_t> before = HeapAllocations();
    work();
    const std::optional<uint64_t> after = HeapAllocations();
    if (before && after) outside_ += *after - *before;
  }
  void Report(benchmark::State& state, int64_t frames, const char* name = "allocs/frame") const;

 private:
  std::optional<uint64_t> before_;
  uint64_t outside_ = 0;
};

// Runs the benchmark's timed frames of 1/60 s, `beforeEach` first in each (untimed and not counted:
// the bot's choice, say); reports the frame times and the heap allocations per frame. Returns how many
// frames ran.
template <class BeforeEach>
int64_t RunFrames(benchmark::State& state, Engine& engine, BeforeEach&& beforeEach) {
  FrameTimer timer;
  AllocationWindow allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    allocations.Outside(beforeEach);
    timer.Start();
    engine.Frame(1 / 60.0f);
    timer.Stop(state);
    ++frames;
  }
  allocations.Report(state, frames);
  timer.Report(state);
  return frames;
}
inline int64_t RunFrames(benchmark::State& state, Engine& engine) {
  return RunFrames(state, engine, [] {});
}

}  // namespace pq::bench
