// The game on a scene file: a frame with the play bot at the controls, and loading the scene.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/run/run_driver.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "combat/item.h"
#include "core/health.h"
#include "frame_loop.h"
#include "platform/physics.h"
#include "platform/engine.h"
#include "platform/scene/resources.h"
#include "platform/services/preferences.h"
#include "population/npc.h"
#include "population/path_man.h"
#include "population/vehicle.h"
#include "scene_benchmarks.h"

namespace pq::bench {
namespace {

constexpr int kSettleFrames = 60;

// The player alive and standing on something. The bot dies now and then as a player does (the sea,
// the cops), but frames measured mostly after a fall or during deaths would measure a game with
// nobody in it.
bool PlayerInPlay(Engine& engine) {
  bool inPlay = false;
  engine.scene().ForEach<GameManager>([&](GameManager& g) {
    if (!g.IsLive() || !g.TheP) return;
    const Health* health = g.TheP->GetComponent<Health>();
    inPlay = (!health || health->_Health > 0) && g.TheP->node().position().y > -1;
  });
  return inPlay;
}

// The play bot drives the player, as in the demo: it robs, deposits, pays, fights and presses the
// bill screens' buttons, so every measured frame has a live player going round the game, however
// many frames the benchmark asks for.
void BM_SceneFrame(benchmark::State& state, const std::string& sceneFile) {
  EngineSettings settings;
  auto scripted = std::make_unique<ScriptedInput>();
  ScriptedInput& input = *scripted;
  settings.input = std::move(scripted);
  Engine engine(std::move(settings));
  engine.LoadScene(sceneFile);
  app::RunDriver player(engine, input, 7);
  int64_t framesInPlay = 0;
  const auto drive = [&] {
    framesInPlay += PlayerInPlay(engine);
    player.ApplyNext();
  };
  for (int i = 0; i < kSettleFrames; ++i) drive(), engine.Frame(1 / 60.0f);
  framesInPlay = 0;
  const int64_t frames = RunFrames(state, engine, drive);
  state.counters["objects"] = double(engine.scene().objectCount());
  const double share = frames > 0 ? double(framesInPlay) / double(frames) : 0;
  state.counters["in_play_share"] = share;
  if (share < 0.5) state.SkipWithError("the player was out of play for most of the benchmark");
}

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

// People going below the height where the sea takes them, each counted once per fall: the crowd's
// cost is only honest while its people stay in the city.
class FallWatch {
 public:
  void Look(Engine& engine) {
    below_.swap(wasBelow_);
    below_.clear();
    engine.scene().ForEach<Character>([&](Character& c) {
      if (c.IsPlayer() || !(c.node().position().y < Character::kFallHeight)) return;
      below_.push_back(&c);
      if (std::find(wasBelow_.begin(), wasBelow_.end(), &c) == wasBelow_.end()) ++falls_;
    });
  }
  int falls() const { return falls_; }

 private:
  std::vector<const Character*> below_, wasBelow_;
  int falls_ = 0;
};

// A scene as a headless run plays it: the roaming population (the default 10 + 3 + 5 + 2, or that
// times the argument) walks, drives and is recycled round a player who stands still. Reports the
// frame's mean, median and 99th percentile, how many times faster than real time a 60 Hz run goes,
// and the heap allocations per frame counted at malloc.
void BM_Populated(benchmark::State& state, const std::string& sceneFile) {
  const int times = int(state.range(0));
  EngineSettings settings;
  settings.input = std::make_unique<ScriptedInput>();
  Engine engine(std::move(settings));
  engine.LoadScene(sceneFile);
  int managers = 0;
  engine.scene().ForEach<PathMan>([&](PathMan& man) {
    ++managers;
    man.MaxNpc *= times;
    man.MaxCops *= times;
    man.MaxVehs *= times;
    man.MaxCopVehs *= times;
  });
  if (managers == 0) {
    state.SkipWithError("the scene has no population manager");
    return;
  }
  // Everyone placed and settled: two seconds of game time, the largest crowd included.
  const int settle = 120;
  FallWatch falls;
  for (int i = 0; i < settle; ++i) {
    engine.Frame(1 / 60.0f);
    falls.Look(engine);
  }
  FrameTimer timer;
  AllocationWindow allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    timer.Start();
    engine.Frame(1 / 60.0f);
    timer.Stop(state);
    ++frames;
    allocations.Outside([&] { falls.Look(engine); });
  }
  allocations.Report(state, frames);
  timer.Report(state);
  state.counters["x_real_time"] = (1000.0 / 60.0) / (timer.totalMilliseconds() / double(timer.frames()));
  state.counters["objects"] = double(engine.scene().objectCount());
  int people = 0, vehicles = 0;
  engine.scene().ForEach<Character>([&](Character& c) { people += c.IsPlayer() ? 0 : 1; });
  engine.scene().ForEach<Vehicle>([&](Vehicle&) { ++vehicles; });
  state.counters["people"] = people;
  state.counters["vehicles"] = vehicles;
  state.counters["falls"] = falls.falls();
}

// Cops standing in a row and firing as attacking cops do, every 0.5 s: half of them at a wall a
// few metres ahead, the other half over it into the sky, where their bullets run out their 3 s.
// The block without its roaming population, so the shots are all that happens. Reports the heap
// allocations per frame while they hold fire and while they shoot, and what each shot costs on top.
void BM_CopsFiring(benchmark::State& state) {
  constexpr int kCops = 8;
  constexpr int kIdleFrames = 120;
  EngineSettings settings;
  settings.input = std::make_unique<ScriptedInput>();
  Engine engine(std::move(settings));
  engine.LoadScene(PQ_ASSETS_DIR "/scenes/block.json");
  engine.scene().ForEach<PathMan>([](PathMan& man) { man.MaxNpc = man.MaxCops = man.MaxVehs = man.MaxCopVehs = 0; });
  SceneObject& wall = engine.scene().CreateObject("wall");
  wall.node().SetPosition({0, 1.5f, 9});
  wall.AddComponent<BoxShape>().size = {24, 3, 0.5f};
  std::vector<Character*> cops;
  const TemplateRef person = engine.resources().Load("Characters/Character");
  for (int i = 0; i < kCops; ++i) {
    SceneObject& cop = engine.scene().Instantiate(person, {-7 + 2.0f * i, 0.05f, 3}, kIdentityRotation);
    Character& c = Required(cop.GetComponent<Character>());
    c.characterType = Character::CharacterType::Cop;
    cop.AddComponent<Npc>();
    cops.push_back(&c);
  }
  // Fires as an attacking cop does; returns how many shots left a gun.
  const auto fire = [&] {
    int fired = 0;
    for (size_t i = 0; i < cops.size(); ++i) {
      Item& gun = Required(cops[i]->ActiveItem->GetComponent<Item>());
      const Vec3 at = gun.Muzzle->position();
      gun.Muzzle->LookAt(i % 2 ? at + Vec3(0, 20, 2) : Vec3(at.x, at.y, 9));
      gun.FireRate = 0.5f;
      const float stamp = gun.ShootTimestamp;
      cops[i]->UseItem();
      fired += gun.ShootTimestamp != stamp;
    }
    return fired;
  };
  const auto allocationsOf = [](auto&& work) {
    const std::optional<uint64_t> before = HeapAllocations();
    work();
    const std::optional<uint64_t> after = HeapAllocations();
    return before && after ? double(*after - *before) : 0.0;
  };
  for (int i = 0; i < 60; ++i) engine.Frame(1 / 60.0f);
  const double idle = allocationsOf([&] {
    for (int i = 0; i < kIdleFrames; ++i) engine.Frame(1 / 60.0f);
  }) / kIdleFrames;
  // Long enough for the first bullets into the sky to have run out and been replaced.
  for (int i = 0; i < 5 * 60; ++i) fire(), engine.Frame(1 / 60.0f);
  FrameTimer timer;
  int64_t fired = 0, frames = 0;
  // The shots are part of the measured frame: firing is what allocated.
  const double firing = allocationsOf([&] {
    for (auto _ : state) {
      timer.Start();
      fired += fire();
      engine.Frame(1 / 60.0f);
      timer.Stop(state);
      ++frames;
    }
  });
  timer.Report(state);
  state.counters["shots/frame"] = double(fired) / double(frames);
  if (!HeapAllocations()) return;
  state.counters["idle_allocs/frame"] = idle;
  state.counters["allocs/frame"] = firing / double(frames);
  if (fired > 0) state.counters["allocs/shot"] = (firing - idle * double(frames)) / double(fired);
}
BENCHMARK(BM_CopsFiring)->Iterations(1200)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
  // The shipped scenes always, at 1×, 10× and 100× their population, and any other scene named.
  std::vector<std::string> populated{PQ_ASSETS_DIR "/scenes/block.json", PQ_ASSETS_DIR "/scenes/city.json"};
  const auto stemOf = [](const std::string& file) { return std::filesystem::path(file).stem().string(); };
  for (const std::string& scene : scenes) {
    const bool named = std::any_of(populated.begin(), populated.end(),
                                   [&](const std::string& p) { return stemOf(p) == stemOf(scene); });
    if (!named) populated.push_back(scene);
  }
  for (const std::string& scene : populated) {
    // Iterations bounded so that the largest crowds stay a short wait. 10× and 50× give the crowd's
    // growth exponent, log(t50 / t10) / log(5): 1 when each person and car costs the same however
    // many there are.
    for (const auto& [times, frames] :
         {std::pair{1, 3000}, std::pair{10, 600}, std::pair{50, 120}, std::pair{100, 60}}) {
      benchmark::RegisterBenchmark(("BM_Populated/" + stemOf(scene)).c_str(),
                                   [scene](benchmark::State& s) { BM_Populated(s, scene); })
          ->Arg(times)
          ->Iterations(frames)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (const std::string& scene : scenes) {
    const std::string stem = stemOf(scene);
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
