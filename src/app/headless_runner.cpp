/*
 * Plays a scene without a window as a set number of equal steps, then prints a hash of the state
 * it ended in. The store is opened before the scene loads, and a failure of either ends the run
 * before its first frame. The wall clock is read only to show frame cost and never sets the
 * engine's step. A stop signal leaves the loop between frames, and the scene is still ended and
 * hashed.
 */
#include "app/headless_runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/game_store.h"
#include "app/state_hash.h"
#include "app/stop_signals.h"
#include "platform/engine.h"
#include "platform/loader.h"

namespace pq::app {

namespace {

// Shows progress about once per second of game time, however fast the frames run.
class StatusLine {
 public:
  StatusLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled), tty_(isatty(STDOUT_FILENO) != 0) {}

  void Update(Engine& engine, double frameMilliseconds, bool last) {
    if (!enabled_) return;
    const double t = engine.time().gameTime;
    // The last update skips the wait, so the line shows the final time and, on a terminal, ends
    // with a newline.
    if (!last && t < nextAt_) return;
    nextAt_ = t + 1.0;
    char line[160];
    std::snprintf(line, sizeof line, "t %7.1f s | objects %5zu | frame %6.3f ms", t, engine.scene().objectCount(),
                  frameMilliseconds);
    const std::string tail = StatusLineNotice(engine.preferences());
    // On a terminal the line is rewritten in place (erasing what a longer line left); in a log
    // each update is a line of its own.
    if (tty_) {
      out_ << '\r' << line << tail << "\x1b[K" << (last ? "\n" : "") << std::flush;
    } else {
      out_ << line << tail << '\n';
    }
  }

 private:
  std::ostream& out_;
  bool enabled_;
  bool tty_;
  double nextAt_ = 0;
};

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  EngineSettings settings;
  if (!options.assets.empty()) settings.assetsFolder = options.assets;
  settings.seed = options.seed;
  Engine engine(std::move(settings));
  engine.log().SetEcho(true);
  engine.device().SetPersistentDataPath(options.dataDir.empty() ? Device::DefaultDataPath() : options.dataDir);
  if (!OpenGameStore(engine, err)) return kRunBadInput;

  try {
    engine.LoadScene(options.scene);
  } catch (const LoadError& e) {
    err << e.what() << '\n';
    return kRunBadInput;
  }

  // Zero, a negative rate or NaN fails this test and falls back to 60, which keeps the division
  // below sound.
  const double fps = options.fps > 0 ? options.fps : 60;
  const float step = float(1.0 / fps);
  // Rounded, not cut off: 0.29 seconds at 100 frames per second multiplies to just under 29 and
  // must still give 29 frames.
  const long frames = std::lround(options.seconds * fps);
  StatusLine status(out, options.statusLine);
  double averageMs = 0;
  for (long i = 0; i < frames && !StopSignal(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    engine.Frame(step);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The average starts at 0 and climbs: with steady 10 ms frames it reads 0.5 after the first
    // and 0.975 after the second.
    averageMs += (ms - averageMs) * 0.05;  // smoothed, so the line is readable
    status.Update(engine, averageMs, i + 1 == frames);
  }
  // Ended here, not by the engine's destructor, so the hash below counts what was settled.
  engine.EndScene();
  // A signal can end the loop before any frame counted as the last, so the status line is closed
  // here before more text follows.
  if (const int signal = StopSignal()) {
    status.Update(engine, averageMs, true);
    out << "stopped by signal " << signal << '\n';
  }
  out << "state hash " << FormatHash(HashState(engine)) << " after " << engine.time().frameCount << " frames\n";
  // The hash is printed for a stopped run too; only the exit status tells it from a full one.
  return StopSignal() ? StoppedStatus(StopSignal()) : kRunOk;
}

}  // namespace pq::app
