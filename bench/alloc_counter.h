#pragma once
// Counts heap allocations made by the benchmark program, so a benchmark can report how many a
// steady-state frame makes.

#include <cstdint>

namespace pq::bench {
uint64_t AllocationCount();
}

#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace pq::bench {
// Runs the benchmark's timed frames of 1/60 s and reports the heap allocations they made per
// frame; returns how many frames ran.
inline int64_t RunFrames(benchmark::State& state, Engine& engine) {
  const uint64_t before = AllocationCount();
  int64_t frames = 0;
  for (auto _ : state) {
    engine.Frame(1 / 60.0f);
    ++frames;
  }
  state.counters["allocs/frame"] = double(AllocationCount() - before) / double(frames);
  return frames;
}
}  // namespace pq::bench
