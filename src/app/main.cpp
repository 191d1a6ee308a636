// pebblequay: the game. It opens a window and plays; with --headless it runs the same game without
// one (writing pictures of it through SDL's offscreen driver when asked); `prefs` edits the
// player's preference store, `analytics` prints the logged progression events and `path` edits a
// scene's waypoint paths.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/commands/analytics_command.h"
#include "app/frontend/front_end.h"
#include "app/commands/path_command.h"
#include "app/commands/prefs_command.h"
#include "app/run/stop_signals.h"
#include "platform/services/device.h"

namespace {

// NaN and infinity slip through range checks (every comparison with NaN is false), and a frame step
// or a run length made of one poisons the game clock.
const CLI::Validator kFinite(
    [](std::string& text) {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      return end != text.c_str() && std::isfinite(v) ? std::string() : "not a finite number: " + text;
    },
    "FINITE");

// A seed is a whole number that fits its 64 bits as written: no sign, no wrapping round.
const CLI::Validator kSeed(
    [](std::string& text) {
      uint64_t value = 0;
      const char* end = text.data() + text.size();
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      return digitsOnly && error == std::errc() && stop == end ? std::string()
                                                              : "not a whole number from 0 to 18446744073709551615: " + text;
    },
    "SEED");

// Longer runs than this are no game, and a frame count made from a larger one overflows.
constexpr double kMaxSeconds = 10'000'000;
// Replays keep the screen size in 16 bits; no display comes near this.
constexpr int kMaxPixels = 16384;

// Bad flags are a usage error (2) in one line naming the flag, as for the rest of the game's
// input; help and version requests keep the library's own handling.
int UsageError(const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == 0) return app.exit(e);
  std::cerr << "pebblequay: " << e.what() << " (--help lists the flags)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pebblequay: walk the city, rob banks, outrun the cops."};
  app.require_subcommand(0, 1);

  pq::app::FrontEndOptions front;
  bool headless = false;
  app.add_flag("--headless", headless, "Run without a window at a fixed frame step");
  app.add_option("--scene", front.scene, "Scene file to run")->default_val("assets/scenes/city.json");
  auto* seconds = app.add_option("--seconds", front.seconds, "How long to run, in seconds at the fixed step")
                      ->default_val(10)
                      ->check(kFinite & CLI::Range(0.0, kMaxSeconds));
  app.add_option("--fps", front.fps, "Frames per second of the fixed step")
      ->default_val(60)
      ->check(kFinite & CLI::Range(1.0, 10000.0));
  app.add_option("--seed", front.seed, "Seed of the run's random numbers (0 to 2^64-1)")->default_val(1)->check(kSeed);
  app.add_option("--data-dir", front.dataDir, "Folder of the preference store");
  app.add_option("--assets", front.assets, "Assets folder (templates are under its resources/)");
  bool quiet = false;
  app.add_flag("--quiet", quiet, "No live status line");
  app.add_option("--pictures", front.pictures, "Folder for pictures (F12 in a window; with --picture-every headless)");
  app.add_option("--picture-every", front.pictureEvery, "Headless: seconds between pictures of what a player would see")
      ->check(kFinite & CLI::NonNegativeNumber);
  app.add_option("--record", front.record, "Record the run's input to this replay file");
  app.add_option("--replay", front.replay, "Play this replay file instead of live input (its scene, seed and store)");
  app.add_flag("--bot", front.bot, "The play bot holds the controls");
  app.add_flag("--handheld", front.handheld, "Run as a phone: touch stick and fire button (mouse or touch)");
  app.add_flag("--fullscreen", front.fullscreen, "Start fullscreen (F11 toggles)");
  app.add_option("--width", front.width, "Window (or headless picture) width in pixels")
      ->default_val(1280)
      ->check(CLI::Range(1, kMaxPixels));
  app.add_option("--height", front.height, "Window (or headless picture) height in pixels")
      ->default_val(720)
      ->check(CLI::Range(1, kMaxPixels));
  app.add_option("--ads", front.ads, "The ad network fills every request (always), none (never) or half (flaky)")
      ->check(CLI::IsMember({"always", "never", "flaky"}));
  app.add_option("--render-scale", front.renderScale,
                 "Draw the scene at this fraction of the window's pixels along each side and stretch it (the HUD stays sharp); for slow machines")
      ->check(CLI::Range(0.25, 1.0))
      ->default_val(1);
  app.add_option("--summary", front.summary, "At the end, write what the run came to as one JSON object to this file");

  auto* prefs = app.add_subcommand("prefs", "Read and edit the preference store (list | get KEY | set KEY VALUE | delete KEY)");
  std::filesystem::path prefsDir;
  std::vector<std::string> prefsArgs;
  prefs->add_option("--data-dir", prefsDir, "Folder of the preference store");
  prefs->add_option("words", prefsArgs, "list | get KEY | set [--int|--float] KEY VALUE | delete KEY");
  prefs->allow_extras();
  prefs->prefix_command();

  auto* analytics = app.add_subcommand("analytics", "Print the progression events the game logged (list | summary)");
  std::filesystem::path analyticsDir;
  std::vector<std::string> analyticsArgs;
  analytics->add_option("--data-dir", analyticsDir, "Folder of the event log");
  analytics->add_option("words", analyticsArgs, "list | summary");

  auto* path = app.add_subcommand("path", "Edit the waypoint paths of a scene file");
  path->require_subcommand(1);
  auto* pathAdd = path->add_subcommand("add", "Append a waypoint to a path (x,y,z in the path's own space)");
  pq::app::PathAddRequest addRequest;
  std::vector<float> addAt;
  pathAdd->add_option("--scene", addRequest.scene, "Scene file to edit")->required();
  pathAdd->add_option("--path", addRequest.path, "Id of the object carrying the PathBuilder")->required();
  pathAdd->add_option("--at", addAt, "Position x,y,z")->required()->delimiter(',')->expected(3)->check(kFinite);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e);
  }

  if (pathAdd->parsed()) {
    addRequest.at = pq::Vec3(addAt[0], addAt[1], addAt[2]);
    return pq::app::RunPathAdd(addRequest, std::cout, std::cerr);
  }

  if (analytics->parsed()) {
    return pq::app::RunAnalyticsCommand(analyticsDir.empty() ? pq::Device::DefaultDataPath() : analyticsDir,
                                        analyticsArgs, std::cout, std::cerr);
  }

  if (prefs->parsed()) {
    std::vector<std::string> words = prefsArgs;
    for (const auto& extra : prefs->remaining()) words.push_back(extra);
    return pq::app::RunPrefsCommand(prefsDir.empty() ? pq::Device::DefaultDataPath() : prefsDir, words, std::cout,
                                    std::cerr);
  }
  pq::app::InstallStopSignals();
  front.headless = headless;
  // A replay runs to its end and a window until it is closed, unless a length is asked for.
  if (seconds->count() == 0 && !(headless && front.replay.empty())) front.seconds = 0;
  front.statusLine = !quiet;
  return pq::app::RunFrontEnd(front, std::cout, std::cerr);
}
