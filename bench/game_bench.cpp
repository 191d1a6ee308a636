// The game on a scene file: a frame with the play bot at the controls, and loading the scene.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/play_bot.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "frame_loop.h"
#include "platform/engine.h"
#include "scene_benchmarks.h"

namespace pq::bench {
namespace {

constexpr int kSettleFrames = 60;

// The player still standing on something, alive: frames measured after a fall or a death would
// measure a game with nobody in it.
bool PlayerInPlay(Engine& engine) {
  bool inPlay = false;
  engine.scene().ForEach<GameManager>([&](GameManager& g) {
    if (!g.IsLive() || !g.TheP) return;
    const Health* health = g.TheP->GetComponent<Health>();
    inPlay = (!health || health->_Health > 0) && g.TheP->node().position().y > -1;
  });
  return inPlay;
}

// The play bot drives the player, as in the demo: it walks between the notes, the cash machine and
// the buildings and fires in bursts, so every measured frame has a live player moving about,
// however many frames the benchmark asks for.
void BM_SceneFrame(benchmark::State& state, const std::string& sceneFile) {
  EngineSettings settings;
  auto scripted = std::make_unique<ScriptedInput>();
  ScriptedInput& input = *scripted;
  settings.input = std::move(scripted);
  Engine engine(std::move(settings));
  engine.LoadScene(sceneFile);
  app::PlayBot bot(7);
  const auto drive = [&] { input.SetRaw(bot.Next(engine)); };
  for (int i = 0; i < kSettleFrames; ++i) drive(), engine.Frame(1 / 60.0f);
  RunFrames(state, engine, drive);
  state.counters["objects"] = double(engine.scene().objectCount());
  const bool inPlay = PlayerInPlay(engine);
  state.counters["player_in_play"] = inPlay;
  if (!inPlay) state.SkipWithError("the player left play during the benchmark");
}

// What a player waits for at the start: a new engine reads the scene and every template it names,
// then runs the first frame, whose start hooks set the game up.
void BM_LoadSceneCold(benchmark::State& state, const std::string& sceneFile) {
  FrameTimer timer;
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>();
    timer.Start();
    engine->LoadScene(sceneFile);
    engine->Frame(1 / 60.0f);
    timer.Stop(state);
    engine.reset();  // outside the timed stretch: tearing down is not part of the wait
  }
  timer.Report(state);
}

// Reloads into an engine that has loaded the scene before: its templates are already in memory.
void BM_LoadSceneWarm(benchmark::State& state, const std::string& sceneFile) {
  Engine engine;
  engine.LoadScene(sceneFile);
  for (auto _ : state) engine.LoadScene(sceneFile);
}

}  // namespace

void RegisterGameBenchmarks(const std::vector<std::string>& scenes) {
  for (const std::string& scene : scenes) {
    const std::string stem = std::filesystem::path(scene).stem().string();
    benchmark::RegisterBenchmark(("BM_SceneFrame/" + stem).c_str(),
                                 [scene](benchmark::State& s) { BM_SceneFrame(s, scene); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_LoadSceneCold/" + stem).c_str(),
                                 [scene](benchmark::State& s) { BM_LoadSceneCold(s, scene); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_LoadSceneWarm/" + stem).c_str(),
                                 [scene](benchmark::State& s) { BM_LoadSceneWarm(s, scene); })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace pq::bench
