#pragma once
// The one loop every run goes through: the window, headless runs, replays, the play bot, the tests
// that play the game and the benchmarks. A front end supplies devices, a clock and a surface; the
// driver decides where each frame's input comes from (the replay, the bot or those devices), hands
// it to the game the same way every time, runs the frame, records it, and ends the run with its
// report. Nothing here knows a window, SDL or GL, so a run plays the same wherever it is driven.
//
// A run of the executable: construct with RunSettings, Prepare, then per frame NextInput and Frame,
// then Finish. A test or benchmark that made its own engine attaches the driver to it and calls
// Step per frame.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/bot/play_bot.h"
#include "app/run/replay.h"
#include "app/run/run_report.h"
#include "platform/engine.h"
#include "platform/services/house_ads.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "platform/view/pointer_router.h"

namespace pq::app {

// What one frame takes from outside, whichever source it came from.
struct FrameInput {
  float step = 1.0f / 60;  // real seconds handed to Engine::Frame
  glm::ivec2 screen{1280, 720};
  RawInput raw;
  std::vector<PointerEvent> pointers;
  bool restart = false;  // load the scene afresh before the frame (the menu's Restart)
};

struct RunSettings {
  std::filesystem::path scene = "assets/scenes/block.json";
  std::filesystem::path assets;   // the assets folder; the build's own when empty
  std::filesystem::path dataDir;  // the preference store's folder; the default when empty
  uint64_t seed = 1;
  bool handheld = false;
  bool bot = false;            // the play bot holds the controls
  bool watchAdverts = false;   // every advert is watched to its end (nobody is there to close it)
  std::string ads;             // "always", "never" or "flaky"; empty: the scene's ad network
  std::filesystem::path record;   // write a replay here at the end
  std::filesystem::path replay;   // play this replay instead of live input
  std::filesystem::path summary;  // write the run's summary (run_report.h) here at the end
  bool statusLine = true;
};

class RunDriver {
 public:
  // A run of the executable: Prepare makes the engine, the store and the scene.
  RunDriver(RunSettings settings, std::ostream& out, std::ostream& err);
  // An engine made elsewhere, its scene loaded (tests, benchmarks). With `botSeed` the play bot
  // holds the controls; `scene` is what a restart loads.
  RunDriver(Engine& engine, ScriptedInput& feed, std::optional<uint64_t> botSeed, std::filesystem::path scene = {});
  ~RunDriver();
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  // False, with one message on the error stream, when the replay, the store or the scene is refused.
  bool Prepare();

  Engine& engine() { return *engine_; }
  const std::filesystem::path& assets() const { return assets_; }
  bool handheld() const { return handheld_; }
  bool replaying() const { return playback_.has_value(); }
  // Whether the front end's devices are read: nobody else (a replay, the bot) holds the controls.
  bool readsDevices() const { return !playback_ && !bot_; }
  const PlayBot* bot() const { return bot_ ? &*bot_ : nullptr; }

  // The next frame's input into `in`, which the front end has filled with its clock's step, its
  // screen, the presses it collected and (when readsDevices) its devices: a replay replaces all of
  // it, the bot its devices and adds its presses. False once the replay is over.
  bool NextInput(FrameInput& in);
  // Hands the frame's presses and devices to the game: a full-screen advert takes every press but
  // the release (its close button aside), and every key. A restart loads the scene first.
  void Apply(const FrameInput& in);
  // Apply, then the engine's frame; recorded when the run records.
  void Frame(const FrameInput& in);
  // The next input at a fixed step on a screen of `screen` pixels, applied, and the frame run:
  // as a headless run plays.
  void Step(float seconds = 1.0f / 60, glm::ivec2 screen = {1280, 720});
  // The same without running the frame, for benchmarks that time the engine's frame alone.
  void ApplyNext(float seconds = 1.0f / 60, glm::ivec2 screen = {1280, 720});

  // The front end's drawing at the frame's drawing step (and its captures); true when it drew.
  void SetSurface(std::function<bool()> draw);
  // Lets go of every pointer (focus lost, the menu opened).
  void CancelPointers() { router_.CancelAll(); }

  double runSeconds() const { return runSeconds_; }
  // False once a replay that played to its end landed elsewhere than its recording (said why).
  bool reproduced() const { return reproduced_; }
  // Ends the run: the scene settles, the replay is written, `surfaceDone` (the front end's last
  // pictures) runs, then the frame cost, the state hash and the summary. False when an output the
  // run was asked for could not be written (or `surfaceDone` said so). On an attached engine it does
  // nothing: ending that run is its owner's business.
  bool Finish(const std::function<bool()>& surfaceDone = {});
  // Lets go of the engine the run made, after Finish: what its store still holds is written now
  // (a browser's run is never torn down otherwise).
  void CloseEngine();

 private:
  void RoutePointers(const FrameInput& in);
  void Measure(double gameMs);
  void LoadTheScene();
  uint64_t SceneDigest() const;  // of the scene as it was loaded: its file, or the text a replay carried

  RunSettings settings_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  std::unique_ptr<Engine> owned_;
  Engine* engine_ = nullptr;
  ScriptedInput* feed_ = nullptr;
  HouseAdNetwork* network_ = nullptr;  // the ad network the run installed; null on attached engines
  std::filesystem::path assets_;
  std::filesystem::path scene_;
  // A scene from outside the assets that a replay carried: its text, and the name it goes by.
  std::optional<std::string> sceneText_;
  std::string sceneLabel_;
  bool handheld_ = false;
  std::optional<PlayBot> bot_;
  std::optional<Replay> playback_;
  size_t playbackNext_ = 0;
  Replay recording_;
  PointerRouter router_;
  std::function<bool()> surface_;
  SqlitePreferences* gameStore_ = nullptr;  // the player's store, when the run plays on it
  uint64_t unsavedChanges_ = 0;  // what closing it could not write: progress the run lost
  bool reproduced_ = true;

  // Only runs of the executable are measured and reported.
  std::unique_ptr<StatusLine> status_;
  FrameTimes frameTimes_;
  AllocationRate allocations_;
  HeapPeaks heap_;
  double runSeconds_ = 0;
  double drawMs_ = 0;
  double totalGameMs_ = 0;
  double totalDrawMs_ = 0;
  int drawnFrames_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace pq::app
