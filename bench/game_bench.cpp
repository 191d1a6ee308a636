// The game's own frame: the block scene with its hub, player, managers and HUD, no drawing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "alloc_counter.h"
#include "core/game_manager.h"
#include "platform/engine.h"
#include "platform/services/heap_counter.h"
#include "platform/services/preferences.h"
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

// A store that counts the writes the game hands it, kept in memory.
class CountingPreferences final : public Preferences {
 public:
  int GetInt(std::string_view key) const override { return kept_.GetInt(key); }
  float GetFloat(std::string_view key) const override { return kept_.GetFloat(key); }
  void SetInt(std::string_view key, int value) override {
    ++writes;
    kept_.SetInt(key, value);
  }
  void SetFloat(std::string_view key, float value) override {
    ++writes;
    kept_.SetFloat(key, value);
  }
  bool HasKey(std::string_view key) const override { return kept_.HasKey(key); }
  void DeleteKey(std::string_view key) override { kept_.DeleteKey(key); }
  std::vector<PreferenceEntry> List() const override { return kept_.List(); }
  void Poll() override {}
  std::string SaveProblem() const override { return {}; }

  int64_t writes = 0;

 private:
  MemoryPreferences kept_;
};

// The player standing still on the ground of a world: every frame its capsule touches that ground,
// so this is the frame that the world's contact step costs most in.
void BM_StandingOnWorldGround(benchmark::State& state) {
  EngineSettings settings;
  auto store = std::make_unique<CountingPreferences>();
  CountingPreferences& prefs = *store;
  settings.preferences = std::move(store);
  Engine engine(std::move(settings));
  engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
  for (int i = 0; i < 60; ++i) engine.Frame(1 / 60.0f);
  const int64_t before = prefs.writes;
  const int64_t frames = RunFrames(state, engine);
  state.counters["store writes/frame"] = double(prefs.writes - before) / double(frames);
}
BENCHMARK(BM_StandingOnWorldGround)->Unit(benchmark::kMicrosecond);

// The player standing in the bank for a minute before the timed frames: every frame touches the
// bank, so whatever each contact leaves behind (roof watchers) has had time to gather.
void BM_AMinuteInTheBank(benchmark::State& state) {
  Engine engine;
  engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
  engine.Frame(1 / 60.0f);
  SceneObject* player = engine.scene().FindWithTag("Player");
  if (!player) {
    state.SkipWithError("no player in the block scene");
    return;
  }
  player->node().SetPosition({11, 0.15f, 8});  // on the bank's floor, beside the hall's cash machine
  for (int i = 0; i < 60 * 60; ++i) engine.Frame(1 / 60.0f);
  RunFrames(state, engine);
  state.counters["routines"] = double(engine.routines().WaitingCount());
}
BENCHMARK(BM_AMinuteInTheBank)->Unit(benchmark::kMicrosecond);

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
