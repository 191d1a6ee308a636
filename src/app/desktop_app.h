#pragma once
// The game as a person plays it: a window with the scene, the HUD, the Esc menu, sound and the
// devices; or the same run headless at a fixed step, with pictures of what a player would see.
// Either way a run can be recorded to a file, replayed from one or played by the bot, and it ends
// by printing the hash of the game state (state_hash.h).

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace pq::app {

struct FrontEndOptions {
  std::filesystem::path scene = "assets/scenes/block.json";
  std::filesystem::path assets;   // the assets folder; the build's own when empty
  std::filesystem::path dataDir;  // the preference store's folder; the default when empty
  uint64_t seed = 1;
  bool headless = false;  // no window: a fixed step, pictures through the offscreen driver
  bool handheld = false;  // as a phone: touch stick and fire button
  bool bot = false;       // the play bot holds the controls
  double seconds = 0;     // stop after this many seconds of frame steps; 0: until quit (or the replay ends)
  double fps = 60;        // headless and bot runs: frames per second of the fixed step
  std::filesystem::path record;    // write a replay here at the end
  std::filesystem::path replay;    // play this replay instead of live input
  std::filesystem::path pictures;  // folder for pictures (F12, or --picture-every)
  double pictureEvery = 0;         // seconds of frame steps between pictures; 0: none
  bool statusLine = true;
  std::filesystem::path summary;   // write the run's summary (run_report.h) here at the end
  int width = 1280;  // window size in pixels
  int height = 720;
  bool fullscreen = false;
  std::string ads;  // "always", "never" or "flaky" override the scene's ad network; empty: the scene's
  float renderScale = 1;  // the scene's pixels per window pixel along each side, 0.25 to 1
};

inline constexpr int kFrontEndOk = 0;
inline constexpr int kFrontEndBadInput = 2;  // a broken scene or replay file, or no way to show anything
inline constexpr int kFrontEndOutputFailed = 1;  // the run went, but its summary, replay or pictures could not be written
inline constexpr int kFrontEndNotReproduced = 1;  // a replay ended in another state than its recording, said why

int RunFrontEnd(const FrontEndOptions& options, std::ostream& out, std::ostream& err);

}  // namespace pq::app
