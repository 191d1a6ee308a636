// Drawing a scene as the player sees it, through SDL's offscreen driver (a real GL context, Mesa's
// llvmpipe, no display) at 1280×720: the scene and the HUD, up to the last pixel (glFinish), while
// the play bot plays between frames so the camera, the people and the shadows move as in the demo.
// llvmpipe reads LP_NUM_THREADS once per process: bench/draw_threads.sh runs one process per count.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/bot_at_the_controls.h"
#include "app/desktop_draw.h"
#include "platform/engine.h"
#include "frame_loop.h"
#include "platform/view/render/gl/gl_api.h"
#include "scene_benchmarks.h"

namespace pq::bench {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSettleFrames = 120;  // the follow camera settles and the bot is under way

void BM_DrawScene(benchmark::State& state, const std::string& sceneFile) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  const auto window = sdl::Window::Open({.width = kWidth, .height = kHeight, .offscreen = true}, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  app::FrameDrawer drawer(*window, PQ_FONT_FILE);
  drawer.renderer().SetTimePasses(true);
  drawer.renderer().SetRenderScale(float(state.range(0)) / 100);
  EngineSettings settings;
  auto scripted = std::make_unique<ScriptedInput>();
  ScriptedInput& input = *scripted;
  settings.input = std::move(scripted);
  Engine engine(std::move(settings));
  engine.screen() = Screen{kWidth, kHeight};
  engine.LoadScene(sceneFile);
  app::BotAtTheControls player(7, Vec2(kWidth, kHeight));
  const auto play = [&] {
    player.Drive(engine, input);
    engine.Frame(1 / 60.0f);
  };
  const auto draw = [&] {
    drawer.Draw(engine);
    glFinish();
  };
  // The process's CPU time over all its threads, llvmpipe's included: the work a frame costs,
  // which other load on the machine disturbs less than the time it takes.
  const auto cpuMilliseconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (int i = 0; i < kSettleFrames; ++i) play(), draw();

  FrameTimer timer;
  // The game's own frame between draws, timed apart: the same work as BM_SceneFrame's, but run
  // right after a draw has filled the caches with the driver's code and pixels.
  app::FrameTimes gameFrames;
  double drawCpuMs = 0;
  double drawCalls = 0, shadowCalls = 0, triangles = 0, shadowMs = 0, shadowRedraws = 0, texel = 0;
  for (auto _ : state) {
    const auto gameStart = FrameTimer::Clock::now();
    play();
    gameFrames.Add(std::chrono::duration<double, std::milli>(FrameTimer::Clock::now() - gameStart).count());
    const double cpuStart = cpuMilliseconds();
    timer.Start();
    draw();
    timer.Stop(state);
    drawCpuMs += cpuMilliseconds() - cpuStart;
    const gl::RenderStats& s = drawer.renderer().stats();
    drawCalls += s.drawCalls;
    shadowCalls += s.shadowDrawCalls;
    triangles += double(s.triangles);
    shadowMs += s.shadowMilliseconds;
    shadowRedraws += s.shadowRedrawn;
    texel += s.shadowMetresPerTexel;
  }
  const double frames = double(std::max<uint64_t>(timer.frames(), 1));
  timer.Report(state);
  const double totalMs = timer.totalMilliseconds();
  state.counters["fps"] = 1000.0 * frames / std::max(totalMs, 1e-9);
  state.counters["draw_calls"] = drawCalls / frames;
  state.counters["cpu_ms_all_threads"] = drawCpuMs / frames;
  state.counters["game_ms_mean"] = gameFrames.mean();
  state.counters["shadow_calls"] = shadowCalls / frames;
  state.counters["triangles"] = triangles / frames;
  state.counters["shadow_share"] = shadowMs / std::max(totalMs, 1e-9);
  state.counters["shadow_redraws"] = shadowRedraws / frames;
  state.counters["shadow_cm_per_texel"] = 100 * texel / frames;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "default"));
}

}  // namespace

void RegisterDrawBenchmarks(const std::vector<std::string>& scenes) {
  for (const std::string& scene : scenes) {
    const std::string name = "BM_DrawScene/" + std::filesystem::path(scene).stem().string();
    benchmark::RegisterBenchmark(name.c_str(), [scene](benchmark::State& state) { BM_DrawScene(state, scene); })
        ->ArgName("render_scale_percent")
        ->Arg(100)
        ->Arg(75)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
  }
}

}  // namespace pq::bench
