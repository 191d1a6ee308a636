// Drawing a scene as the player sees it, through SDL's offscreen driver (a real GL context, Mesa's
// llvmpipe, no display) at 1280×720: the scene and the HUD, up to the last pixel (glFinish), while
// the play bot plays between frames so the camera, the people and the shadows move as in the demo.
// llvmpipe reads LP_NUM_THREADS once per process: bench/draw_threads.sh runs one process per count.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/frontend/frame_drawer.h"
#include "app/run/run_driver.h"
#include "platform/engine.h"
#include "frame_loop.h"
#include "platform/services/heap_counter.h"
#include "platform/view/render/gl/gl_api.h"
#include "scene_benchmarks.h"

namespace pq::bench {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSettleFrames = 120;  // the follow camera settles and the bot is under way

// A window, its drawer, and the game the bot plays in it, as the drawing benchmarks set them up.
// Null, with the benchmark skipped, when no window opens.
struct DrawnGame {
  static std::unique_ptr<DrawnGame> Open(benchmark::State& state, const std::string& sceneFile) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    auto window = sdl::Window::Open({.width = kWidth, .height = kHeight, .offscreen = true}, error);
    if (!window) {
      state.SkipWithError(error.c_str());
      return nullptr;
    }
    return std::unique_ptr<DrawnGame>(new DrawnGame(std::move(window), sceneFile));
  }
  // The bot's choice, then the engine's frame.
  void Play() {
    player.Step(1 / 60.0f, {kWidth, kHeight});
  }
  void Draw() {
    drawer.Draw(engine);
    glFinish();
  }

  std::unique_ptr<sdl::Window> window;
  app::FrameDrawer drawer;
  ScriptedInput& input;
  Engine engine;
  app::RunDriver player{engine, input, 7};

 private:
  // The engine owns the scripted input; the bot writes to it.
  DrawnGame(std::unique_ptr<sdl::Window> w, const std::string& sceneFile,
            std::unique_ptr<ScriptedInput> scripted = std::make_unique<ScriptedInput>())
      : window(std::move(w)), drawer(*window, PQ_FONT_FILE), input(*scripted), engine(Settings(std::move(scripted))) {
    engine.screen() = Screen{kWidth, kHeight};
    engine.LoadScene(sceneFile);
  }
  static EngineSettings Settings(std::unique_ptr<ScriptedInput> input) {
    EngineSettings settings;
    settings.input = std::move(input);
    return settings;
  }
};

// The drawing threads llvmpipe really runs, counted by their names in /proc ("llvmpipe-N"): what
// LP_NUM_THREADS asked for, or the driver's own choice when unset (it counts the affinity mask, so
// a pinned run has fewer than the machine). 0 where the driver is another or /proc is missing.
int LlvmpipeThreads() {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("llvmpipe-")) ++count;
  }
  return count;
}

void BM_DrawScene(benchmark::State& state, const std::string& sceneFile) {
  const auto game = DrawnGame::Open(state, sceneFile);
  if (!game) return;
  app::FrameDrawer& drawer = game->drawer;
  Engine& engine = game->engine;
  drawer.renderer().SetRenderScale(float(state.range(0)) / 100);
  // The process's CPU time over all its threads, llvmpipe's included: the work a frame costs,
  // which other load on the machine disturbs less than the time it takes.
  const auto cpuMilliseconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (int i = 0; i < kSettleFrames; ++i) game->Play(), game->Draw();

  FrameTimer timer;
  // The game's own frame between draws, timed apart: the same work as BM_SceneFrame's (the engine's
  // frame, not the bot's choice before it), but run right after a draw.
  app::FrameTimes gameFrames, botFrames;
  double drawCpuMs = 0;
  double drawAllocs = 0;  // stays 0 in builds that cannot count
  double drawCalls = 0, shadowCalls = 0, triangles = 0, shadowRedraws = 0, stillRedraws = 0, texel = 0;
  // The timed frames are drawn as the game draws them: timing the passes waits on the driver
  // between them, which takes away the overlap of its threads with this one.
  for (auto _ : state) {
    const auto botStart = FrameTimer::Clock::now();
    game->player.ApplyNext(1 / 60.0f, {kWidth, kHeight});
    const auto gameStart = FrameTimer::Clock::now();
    engine.Frame(1 / 60.0f);
    const auto gameEnd = FrameTimer::Clock::now();
    botFrames.Add(std::chrono::duration<double, std::milli>(gameStart - botStart).count());
    gameFrames.Add(std::chrono::duration<double, std::milli>(gameEnd - gameStart).count());
    const double cpuStart = cpuMilliseconds();
    const std::optional<uint64_t> allocsBefore = HeapAllocations();
    timer.Start();
    game->Draw();
    timer.Stop(state);
    const std::optional<uint64_t> allocsAfter = HeapAllocations();
    drawCpuMs += cpuMilliseconds() - cpuStart;
    if (allocsBefore && allocsAfter) drawAllocs += double(*allocsAfter - *allocsBefore);
    const gl::RenderStats& s = drawer.renderer().stats();
    drawCalls += s.drawCalls;
    shadowCalls += s.shadowDrawCalls;
    triangles += double(s.triangles);
    shadowRedraws += s.shadowRedrawn;
    stillRedraws += s.shadowStillRedrawn;
    texel += s.shadowMetresPerTexel;
  }
  const double frames = double(std::max<uint64_t>(timer.frames(), 1));
  timer.Report(state);
  const double totalMs = timer.totalMilliseconds();

  // The passes' share, over as many frames again as the bot plays on (capped), with the passes timed.
  drawer.renderer().SetTimePasses(true);
  const int passFrames = int(std::min(frames, 240.0));
  double passMs = 0, shadowMs = 0, opaqueShaded = 0, laterShaded = 0;
  for (int i = 0; i < passFrames; ++i) {
    game->Play();
    const auto start = FrameTimer::Clock::now();
    game->Draw();
    passMs += std::chrono::duration<double, std::milli>(FrameTimer::Clock::now() - start).count();
    const gl::RenderStats& s = drawer.renderer().stats();
    shadowMs += s.shadowMilliseconds;
    opaqueShaded += s.opaqueShadedPerPixel;
    laterShaded += s.laterShadedPerPixel;
  }
  drawer.renderer().SetTimePasses(false);

  state.counters["fps"] = 1000.0 * frames / std::max(totalMs, 1e-9);
  state.counters["draw_calls"] = drawCalls / frames;
  state.counters["cpu_ms_all_threads"] = drawCpuMs / frames;
  if (HeapAllocations()) state.counters["draw_allocs/frame"] = drawAllocs / frames;
  state.counters["game_ms_mean"] = gameFrames.mean();
  state.counters["game_ms_median"] = gameFrames.Quantile(0.5);
  state.counters["bot_ms_mean"] = botFrames.mean();
  state.counters["shadow_calls"] = shadowCalls / frames;
  state.counters["triangles"] = triangles / frames;
  state.counters["shadow_share"] = shadowMs / std::max(passMs, 1e-9);
  state.counters["shadow_redraws"] = shadowRedraws / frames;
  state.counters["shadow_still_redraws"] = stillRedraws / frames;
  state.counters["shadow_cm_per_texel"] = 100 * texel / frames;
  state.counters["opaque_shaded_per_pixel"] = opaqueShaded / std::max(passFrames, 1);
  state.counters["later_shaded_per_pixel"] = laterShaded / std::max(passFrames, 1);
  const int threads = LlvmpipeThreads();
  state.counters["llvmpipe_threads"] = threads;
  const char* asked = std::getenv("LP_NUM_THREADS");
  state.SetLabel("llvmpipe threads running: " + std::to_string(threads) + " (LP_NUM_THREADS " +
                 (asked && *asked ? asked : "unset") + ")");
}

// What fills the time between two game frames, for BM_GameFrameBesideDrawing.
enum class Between : int64_t {
  Nothing,        // frames back to back, as a headless run plays them
  DrawnHere,      // the scene drawn on the game's thread, as the window draws it
  DrawnElsewhere, // drawn on a thread of its own that holds the GL context, the game waiting for it
  Idle,           // the game's thread asleep for as long as a draw takes, nothing drawn
  Spinning,       // the game's thread awake and waiting on the clock for as long, nothing drawn
};

// Runs `work` on a thread of its own, one call at a time, the caller waiting for each to end.
class OtherThread {
 public:
  explicit OtherThread(std::function<void()> atStart) {
    thread_ = std::thread([this, atStart = std::move(atStart)] {
      atStart();
      std::unique_lock lock(mutex_);
      for (;;) {
        changed_.wait(lock, [&] { return work_ || stopping_; });
        if (stopping_) return;
        work_();
        work_ = nullptr;
        changed_.notify_all();
      }
    });
  }
  ~OtherThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Run(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    work_ = std::move(work);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !work_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool stopping_ = false;
  std::thread thread_;
};

// The game's frame alone (the engine's, not the bot's choice) over the same stretch of play, with
// something else or nothing between frames, in one process and after the same settling: a fixed
// number of frames, so every arm measures the same frames. Tells whether the window's slower game
// frame comes from the driver's work on the game's thread (then drawing elsewhere would mend it)
// or from the game's thread having been away from its core for a while (then any wait slows it).
void BM_GameFrameBesideDrawing(benchmark::State& state, const std::string& sceneFile) {
  const auto game = DrawnGame::Open(state, sceneFile);
  if (!game) return;
  sdl::Window& window = *game->window;
  const auto draw = [&] { game->Draw(); };
  FrameTimer::Clock::duration drawing{};
  for (int i = 0; i < kSettleFrames; ++i) {
    game->Play();
    const auto drawStart = FrameTimer::Clock::now();
    draw();
    drawing += FrameTimer::Clock::now() - drawStart;
  }
  const auto drawLength = std::chrono::duration<double, std::milli>(drawing / kSettleFrames);

  const auto between = Between(state.range(0));
  std::optional<OtherThread> renderThread;
  if (between == Between::DrawnElsewhere) {
    SDL_GL_MakeCurrent(window.handle(), nullptr);
    renderThread.emplace([&] { SDL_GL_MakeCurrent(window.handle(), window.glContext()); });
  }
  FrameTimer timer;
  for (auto _ : state) {
    game->player.ApplyNext(1 / 60.0f, {kWidth, kHeight});
    timer.Start();
    game->engine.Frame(1 / 60.0f);
    timer.Stop(state);
    switch (between) {
      case Between::Nothing: break;
      case Between::DrawnHere: draw(); break;
      case Between::DrawnElsewhere: renderThread->Run(draw); break;
      case Between::Idle: std::this_thread::sleep_for(drawLength); break;
      case Between::Spinning: {
        const auto until = FrameTimer::Clock::now() + std::chrono::duration_cast<FrameTimer::Clock::duration>(drawLength);
        while (FrameTimer::Clock::now() < until) {
        }
        break;
      }
    }
  }
  if (renderThread) {
    renderThread->Run([&] { SDL_GL_MakeCurrent(window.handle(), nullptr); });
    renderThread.reset();
    SDL_GL_MakeCurrent(window.handle(), window.glContext());
  }
  timer.Report(state);
  state.counters["between_ms"] = between == Between::Nothing ? 0 : drawLength.count();
  static constexpr const char* kLabels[] = {"back to back", "drawn on the game's thread", "drawn on a thread of its own",
                                            "asleep as long as a draw", "awake on the clock as long as a draw"};
  state.SetLabel(kLabels[state.range(0)]);
}

}  // namespace

void RegisterDrawBenchmarks(const std::vector<std::string>& scenes) {
  for (const std::string& scene : scenes) {
    const std::string name = "BM_DrawScene/" + std::filesystem::path(scene).stem().string();
    benchmark::RegisterBenchmark(name.c_str(), [scene](benchmark::State& state) { BM_DrawScene(state, scene); })
        ->ArgName("render_scale_percent")
        ->Arg(100)
        ->Arg(75)
        ->Arg(50)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    const std::string beside = "BM_GameFrameBesideDrawing/" + std::filesystem::path(scene).stem().string();
    benchmark::RegisterBenchmark(beside.c_str(), [scene](benchmark::State& state) { BM_GameFrameBesideDrawing(state, scene); })
        ->ArgName("between")
        ->DenseRange(0, 4)
        ->Iterations(600)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace pq::bench
