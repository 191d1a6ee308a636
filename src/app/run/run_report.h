#pragma once
// What a run tells about itself: the live status line and the summary file (`--summary FILE`) are
// made from the same snapshot of the game, so they never disagree.
//
// The summary is one JSON object whose keys are an interface (tests, CI and tools read them; see
// the README): frames, game_seconds, state_hash, balance, carried_notes, player_health,
// wanted_level, deaths {wasted, busted}, characters {pedestrian, cop, prisoner},
// vehicles {traffic, police}, missing_references, failed_calls, warnings, frame_ms {mean, median,
// p99}, allocations_per_frame, heap_peak_bytes {first_minute, last_minute}, unsaved_changes,
// player_hidden_frames, loop {deposits, bridges_paid, refills_bought, vaults_opened, bills_paid, adverts_watched},
// relocations {total, in_view, within_a_second}, vehicle_overlap_frames,
// bot {longest_stand_seconds} (bot runs only). Keys are added, never renamed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "core/loop_counts.h"
#include "population/placement_rules.h"

namespace pq {
class Engine;
}

namespace pq::app {

// The game as a player would describe it at one moment.
struct RunSnapshot {
  uint64_t frames = 0;
  double gameSeconds = 0;
  int balance = 0;
  int carriedNotes = 0;
  float playerHealth = 0;
  float playerFullHealth = 0;
  int wantedLevel = 0;
  int wasted = 0, busted = 0;              // deaths since the scene was loaded, as the game counted them
  int pedestrians = 0, cops = 0, prisoners = 0;  // alive in the scene, the player not counted
  int traffic = 0, police = 0;             // vehicles not destroyed
  int missingReferences = 0;
  int failedCalls = 0;  // engine calls that ended on any other exception
  int playerHiddenFrames = 0;  // frames the living player was hidden from the camera
  int64_t warnings = 0;
  LoopCounts loop;  // as the game counted them since the scene was loaded
  RelocationTally relocations;  // the population manager's, since the scene was loaded
};

RunSnapshot TakeSnapshot(Engine& engine);

// Game frame times without keeping every frame: bins 1 % wide from a microsecond to ten seconds,
// so a soak of many hours costs a fixed few kilobytes and no allocation per frame.
class FrameTimes {
 public:
  void Add(double milliseconds);
  uint64_t count() const { return count_; }
  double mean() const { return count_ ? sum_ / double(count_) : 0; }
  // The frame time below which `fraction` of the frames fall (to within the bin width).
  double Quantile(double fraction) const;

 private:
  static constexpr int kBins = 1700;
  std::array<uint32_t, kBins> bins_{};
  uint64_t count_ = 0;
  double sum_ = 0;
};

// Heap allocations per frame over the steady part of a run: what the frames after the first
// `warmUpFrames` allocated. Empty when the build cannot count.
class AllocationRate {
 public:
  explicit AllocationRate(uint64_t warmUpFrames = 60) : warmUp_(warmUpFrames) {}
  void FrameDone();
  std::optional<double> perFrame() const;

 private:
  uint64_t warmUp_;
  uint64_t frames_ = 0;
  std::optional<uint64_t> atSteady_;
  std::optional<uint64_t> latest_;
};

// Whether the heap stays flat over a long run: the most it held during the first minute of game
// time and during the last minute, sampled every `sampleEvery` frames.
class HeapPeaks {
 public:
  explicit HeapPeaks(uint64_t sampleEvery = 30) : every_(sampleEvery) {}
  void FrameDone(double gameSeconds);
  std::optional<uint64_t> firstMinute() const { return first_; }
  // The minute under way when the run ended, or the one before it when that one is barely begun.
  std::optional<uint64_t> lastMinute() const;

 private:
  static constexpr double kWindow = 60.0;
  uint64_t every_;
  uint64_t frames_ = 0;
  std::optional<uint64_t> first_, current_, previous_;
  double windowStart_ = 0;
  double lastSeconds_ = 0;
};

struct RunSummary {
  RunSnapshot end;
  uint64_t stateHash = 0;
  const FrameTimes* frameTimes = nullptr;
  std::optional<double> allocationsPerFrame;
  const HeapPeaks* heap = nullptr;
  // Changes to the player's store that could not be written when the run closed it (lost).
  uint64_t unsavedChanges = 0;
  // The play bot's longest stand (seconds within a metre while it had a step to do); bot runs only.
  std::optional<double> botLongestStand;
};

// Written whole through a neighbour (file_write.h), so a reader never sees half a summary.
// False (with the reason in `error`) when it could not be written.
bool WriteSummary(const std::filesystem::path& file, const RunSummary& summary, std::string& error);

// The one-line live status of a headless run, rewritten in place on a terminal and a line of its
// own in a log, once a second of game time (and at the end).
// The status line cut to `columns` characters of a terminal, keeping the `notice` at its end whole:
// a line that wraps cannot be rewritten in place, and a warning that progress is not saved must
// not be what gets cut. Columns count characters, not bytes; a cut never splits one.
std::string FitStatusLine(std::string_view line, std::string_view notice, int columns);

class StatusLine {
 public:
  StatusLine(std::ostream& out, bool enabled);
  // Called every frame with that frame's costs; they are smoothed so the line stays readable.
  void Update(Engine& engine, double frameMilliseconds, double drawMilliseconds, bool last);

 private:
  std::ostream& out_;
  bool enabled_;
  bool tty_;
  double nextAt_ = 0;
  double frameMs_ = 0;
  double drawMs_ = 0;
};

}  // namespace pq::app
