// The game's own frame: the block scene with its hub, player, managers and HUD, no drawing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "alloc_counter.h"
#include "core/game_manager.h"
#include "platform/engine.h"
#include "platform/services/heap_counter.h"
#include "population/path_man.h"

namespace pq::bench {
namespace {

void BM_BlockSceneFrame(benchmark::State& state) {
  EngineSettings settings;
  auto scripted = std::make_unique<ScriptedInput>();
  ScriptedInput& input = *scripted;
  settings.input = std::move(scripted);
  Engine engine(std::move(settings));
  engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
  // Walk and fire, so the frame has moves, shots and impacts in it.
  input.Press(Key::W);
  input.Press(Key::Space);
  for (int i = 0; i < 60; ++i) engine.Frame(1 / 60.0f);
  RunFrames(state, engine);
  state.counters["objects"] = double(engine.scene().objectCount());
}
BENCHMARK(BM_BlockSceneFrame)->Unit(benchmark::kMicrosecond);

// The block as a headless run plays it: the roaming population (the default 10 + 3 + 5 + 2, or
// that times the argument) walks, drives and is recycled round a player who stands still. Reports
// the mean and the 99th percentile of the frame, how many times faster than real time a 60 Hz
// run goes, and the heap allocations per frame counted at malloc.
void BM_PopulatedBlock(benchmark::State& state) {
  const int times = int(state.range(0));
  EngineSettings settings;
  settings.input = std::make_unique<ScriptedInput>();
  Engine engine(std::move(settings));
  engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
  PathMan& man = *Required(GameManager::Find(engine.scene())).pathMan;
  man.MaxNpc *= times;
  man.MaxCops *= times;
  man.MaxVehs *= times;
  man.MaxCopVehs *= times;
  for (int i = 0; i < 120; ++i) engine.Frame(1 / 60.0f);  // everyone placed and settled

  using Clock = std::chrono::steady_clock;
  std::vector<double> ms;
  const uint64_t before = HeapAllocations().value_or(0);
  for (auto _ : state) {
    const auto start = Clock::now();
    engine.Frame(1 / 60.0f);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const uint64_t made = HeapAllocations().value_or(0) - before;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  const double mean = sum / double(ms.size());
  state.counters["mean_ms"] = mean;
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  state.counters["x_real_time"] = (1000.0 / 60.0) / mean;
  state.counters["mallocs/frame"] = double(made) / double(ms.size());
  state.counters["objects"] = double(engine.scene().objectCount());
}
BENCHMARK(BM_PopulatedBlock)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_PopulatedBlock)->Arg(10)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_LoadBlockScene(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
}
BENCHMARK(BM_LoadBlockScene)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pq::bench
