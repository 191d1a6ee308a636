// The game's own frame: the block scene with its hub, player, managers and HUD, no drawing.

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/engine.h"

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

void BM_LoadBlockScene(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
}
BENCHMARK(BM_LoadBlockScene)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pq::bench
