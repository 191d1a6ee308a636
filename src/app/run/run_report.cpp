/*
 * Gathers figures about a run and renders them as a status line and a JSON summary. TakeSnapshot
 * reads the engine's current state into a plain struct; FrameTimes, AllocationRate and HeapPeaks
 * instead build up their figures over successive calls, one per frame. WriteSummary combines a
 * snapshot with those accumulated figures, while StatusLine::Update takes its own snapshot when a
 * line is due. The text helpers near the end cut that line to the terminal's width.
 */
#include "app/run/run_report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/run/file_write.h"
#include "app/run/game_store.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/cash_man.h"
#include "economy/stacking.h"
#include "law/wanted_system.h"
#include "platform/engine.h"
#include "platform/services/heap_counter.h"
#include "population/path_man.h"
#include "population/vehicle.h"
#include "presentation/see_through_obstacles.h"

namespace pq::app {

// --- the snapshot --------------------------------------------------------------------------------

namespace {

// Counts vehicles as well as people. The dead and the inactive are left out, and a vehicle of any
// type but Cop counts as traffic.
void CountPeople(Engine& engine, RunSnapshot& s) {
  engine.scene().ForEach<Character>([&s](Character& c) {
    if (c.IsDead || !c.object().activeInHierarchy()) return;
    switch (c.characterType) {
      case Character::CharacterType::Npc: ++s.pedestrians; break;
      case Character::CharacterType::Cop: ++s.cops; break;
      case Character::CharacterType::Prisoner: ++s.prisoners; break;
      case Character::CharacterType::Player: break;
    }
  });
  engine.scene().ForEach<Vehicle>([&s](Vehicle& v) {
    if (v.IsDead || !v.object().activeInHierarchy()) return;
    ++(v.type == Vehicle::Type::Cop ? s.police : s.traffic);
  });
}


}  // namespace

// What cannot be found keeps its default of 0, so a scene without a game manager or a player still
// gives a usable snapshot. It walks the scene three times, which is why the status line does not
// take one every frame.
RunSnapshot TakeSnapshot(Engine& engine) {
  RunSnapshot s;
  s.frames = engine.time().frameCount;
  s.gameSeconds = engine.time().gameTime;
  s.balance = Balance(engine.preferences());
  if (GameManager* hub = GameManager::Find(engine.scene())) {
    if (Character* player = hub->TheP.get()) {
      if (const Health* health = player->GetComponent<Health>()) {
        // As the HUD reads it: a fall into the sea leaves the health far below 0, the player at 0.
        s.playerHealth = std::max(health->_Health, 0.0f);
        s.playerFullHealth = health->ConstHealth;
      }
      if (const Stacking* stack = player->object().GetComponentInChildren<Stacking>(true)) s.carriedNotes = int(stack->Stack.size());
    }
    if (const WantedSystem* wanted = hub->wantedSystem.get()) s.wantedLevel = wanted->WantedLevel;
    s.loop = hub->loopCounts;
    s.wasted = hub->deaths.wasted;
    s.busted = hub->deaths.busted;
    if (const PathMan* population = hub->pathMan.get()) s.relocations = population->relocations();
  }
  CountPeople(engine, s);
  s.missingReferences = engine.missingReferenceCount();
  s.failedCalls = engine.failedCallCount();
  engine.scene().ForEach<SeeThroughObstacles>([&s](SeeThroughObstacles& keeper) { s.playerHiddenFrames += keeper.HiddenFrames; });
  s.warnings = engine.log().WarningCount();
  return s;
}

// --- frame times ---------------------------------------------------------------------------------

namespace {
constexpr double kSmallest = 0.001;  // milliseconds: a microsecond
// The width of a bin in natural-log units, about 0.00995. Add divides by it and Quantile
// multiplies by it, so both must use the same value.
const double kBinRatio = std::log(1.01);
}  // namespace

void FrameTimes::Add(double milliseconds) {
  // The floor keeps the logarithm below at 0 or more, so the bin is never negative; a zero or
  // non-finite time lands in bin 0.
  const double ms = std::isfinite(milliseconds) ? std::max(milliseconds, kSmallest) : kSmallest;
  // 16.7 ms is 16700 times the smallest, ln 16700 / 0.00995 is 977.2, so it goes to bin 977, which
  // Quantile reports as about 16.75 ms. The last bin begins near 22 s and takes everything longer.
  const int bin = std::min(kBins - 1, int(std::log(ms / kSmallest) / kBinRatio));
  ++bins_[size_t(bin)];
  ++count_;
  sum_ += ms;
}

double FrameTimes::Quantile(double fraction) const {
  if (count_ == 0) return 0;
  // The rank of the frame sought: half of 5 frames is 2.5, so the third. The loop raises a rank of
  // 0 to 1, or fraction 0 would stop at bin 0 even when that is empty.
  const auto wanted = uint64_t(std::ceil(std::clamp(fraction, 0.0, 1.0) * double(count_)));
  uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[size_t(bin)];
    // The bin's middle, on the log scale the bins are laid out on.
    if (seen >= std::max<uint64_t>(wanted, 1)) return kSmallest * std::exp((bin + 0.5) * kBinRatio);
  }
  return kSmallest * std::exp(kBins * kBinRatio);
}

// --- allocations ---------------------------------------------------------------------------------

void AllocationRate::FrameDone() {
  ++frames_;
  latest_ = HeapAllocations();
  // The baseline is the counter as the last warm-up frame ends, so what that frame allocated is
  // not charged to the steady part.
  if (frames_ == warmUp_) atSteady_ = latest_;
}

// With a warm-up of 60, a run of 160 frames and a counter that went from 5000 to 5200 in between,
// this gives 200 / 100 = 2. A run no longer than its warm-up gives nothing, which also keeps the
// divisor above 0.
std::optional<double> AllocationRate::perFrame() const {
  if (!atSteady_ || !latest_ || frames_ <= warmUp_) return std::nullopt;
  return double(*latest_ - *atSteady_) / double(frames_ - warmUp_);
}

void HeapPeaks::FrameDone(double gameSeconds) {
  // Recorded before the sampling test, so lastMinute knows the true end of the run and not just
  // the last sample's time.
  lastSeconds_ = gameSeconds;
  // The old count is tested, so the first call samples, then every `every_`-th after it; `every_`
  // must not be 0.
  if (frames_++ % every_ != 0) return;
  const std::optional<uint64_t> now = HeapBytesInUse();
  if (!now) return;
  const auto raise = [&](std::optional<uint64_t>& peak) { peak = std::max(peak.value_or(0), *now); };
  if (gameSeconds < kWindow) raise(first_);
  // The window turns over before the sample is counted, so the sample that closes one minute
  // belongs to the next. Windows start at sample times: one at 60.2 s starts a window there, not
  // at 60.
  if (gameSeconds - windowStart_ >= kWindow) {
    windowStart_ = gameSeconds;
    previous_ = std::exchange(current_, std::nullopt);
  }
  raise(current_);
}

std::optional<uint64_t> HeapPeaks::lastMinute() const {
  // With a window begun at 180 s, a run ending at 200 s reports the previous window and one ending
  // at 215 s the current. Without a previous window the current one is used, however short.
  const bool barelyBegun = lastSeconds_ - windowStart_ < kWindow / 2;
  return barelyBegun && previous_ ? previous_ : current_;
}

// --- the summary file ----------------------------------------------------------------------------

bool WriteSummary(const std::filesystem::path& file, const RunSummary& summary, std::string& error) {
  const RunSnapshot& s = summary.end;
  char hash[17];
  // Sixteen digits and the terminating null fill the buffer. The hash is written as a string
  // because many JSON readers hold numbers as doubles, which are exact only up to 2^53.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(summary.stateHash));
  nlohmann::json j = {
      {"frames", s.frames},
      {"game_seconds", s.gameSeconds},
      {"state_hash", hash},
      {"balance", s.balance},
      {"carried_notes", s.carriedNotes},
      {"player_health", s.playerHealth},
      {"wanted_level", s.wantedLevel},
      {"deaths", {{"wasted", s.wasted}, {"busted", s.busted}}},
      {"characters", {{"pedestrian", s.pedestrians}, {"cop", s.cops}, {"prisoner", s.prisoners}}},
      {"vehicles", {{"traffic", s.traffic}, {"police", s.police}}},
      {"missing_references", s.missingReferences},
      {"failed_calls", s.failedCalls},
      {"player_hidden_frames", s.playerHiddenFrames},
      {"warnings", s.warnings},
  };
  j["unsaved_changes"] = summary.unsavedChanges;
  nlohmann::json loop = nlohmann::json::object();
  for (int i = 0; i < kLoopSteps; ++i) loop[std::string(LoopStepKey(LoopStep(i)))] = s.loop.counts[size_t(i)];
  j["loop"] = loop;
  j["relocations"] = {{"total", s.relocations.total},
                      {"in_view", s.relocations.inView},
                      {"within_a_second", s.relocations.withinASecond}};
  j["vehicle_overlap_frames"] = s.relocations.vehicleOverlapFrames;
  const FrameTimes* times = summary.frameTimes;
  // Without frame times these are 0, whereas allocations and heap peaks that were not measured are
  // written as null, so they cannot be mistaken for a measured 0.
  j["frame_ms"] = {{"mean", times ? times->mean() : 0.0},
                   {"median", times ? times->Quantile(0.5) : 0.0},
                   {"p99", times ? times->Quantile(0.99) : 0.0}};
  j["allocations_per_frame"] = summary.allocationsPerFrame ? nlohmann::json(*summary.allocationsPerFrame) : nlohmann::json();
  const auto bytes = [](std::optional<uint64_t> b) { return b ? nlohmann::json(*b) : nlohmann::json(); };
  j["heap_peak_bytes"] = {{"first_minute", bytes(summary.heap ? summary.heap->firstMinute() : std::nullopt)},
                          {"last_minute", bytes(summary.heap ? summary.heap->lastMinute() : std::nullopt)}};
  if (summary.botLongestStand) j["bot"] = {{"longest_stand_seconds", *summary.botLongestStand}};

  return WriteWholeFile(file, j.dump(1) + "\n", error);
}

// --- the status line -----------------------------------------------------------------------------

namespace {
// In UTF-8 every byte after a character's first has the form 10xxxxxx, so counting the other bytes
// counts code points: "é" is two bytes and counts once.
bool StartsACharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t Characters(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), StartsACharacter));
}

// The first `n` characters of `text`.
std::string_view Head(std::string_view text, size_t n) {
  // The cut falls where character n + 1 starts, so the bytes of character n stay together. For n =
  // 2, "añb" is cut at byte 3, giving "añ".
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsACharacter(text[i]) && seen++ == n) return text.substr(0, i);
  }
  return text;
}

// The terminal's width, or 0 when it does not say.
int TerminalColumns() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
}  // namespace

std::string FitStatusLine(std::string_view line, std::string_view notice, int columns) {
  // One column stays free: a line that fills the last one makes some terminals wrap.
  const size_t room = columns > 1 ? size_t(columns - 1) : 0;
  // An unknown width arrives as 0 and leaves the text uncut.
  if (room == 0 || Characters(line) + Characters(notice) <= room) return std::string(line) + std::string(notice);
  if (Characters(notice) >= room) return std::string(Head(notice, room));
  // The notice is shorter than `room` here, so the subtraction cannot wrap. At 80 columns with a
  // notice of 20 characters, the line keeps its first 59.
  return std::string(Head(line, room - Characters(notice))) + std::string(notice);
}

// The terminal test asks about standard output, as TerminalColumns does, whatever stream `out` is.
StatusLine::StatusLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled), tty_(isatty(STDOUT_FILENO) != 0) {}

void StatusLine::Update(Engine& engine, double frameMilliseconds, double drawMilliseconds, bool last) {
  if (!enabled_) return;
  if (!last) {
    // A moving average that takes 5 % of each new frame and starts from 0, so it needs a while to
    // settle: at a steady 16 ms it shows 0.8 after one frame and about 10.3 after twenty.
    frameMs_ += (frameMilliseconds - frameMs_) * 0.05;
    drawMs_ += (drawMilliseconds - drawMs_) * 0.05;
  }
  const double t = engine.time().gameTime;
  if (!last && t < nextAt_) return;
  // Counted from now and not from the old deadline, so a long frame is not followed by a burst of
  // overdue lines.
  nextAt_ = t + 1.0;
  const RunSnapshot s = TakeSnapshot(engine);
  char line[256];
  std::snprintf(line, sizeof line,
                "t %6.1f s | balance %6d | notes %2d | health %3.0f/%-3.0f | wanted %d | deaths %d+%d | people %d/%d | "
                "cars %d/%d | frame %6.3f ms",
                t, s.balance, s.carriedNotes, s.playerHealth, s.playerFullHealth, s.wantedLevel, s.wasted, s.busted,
                s.pedestrians, s.cops, s.traffic, s.police, frameMs_);
  std::string text = line;
  // The loop in the summary's order: deposits, bridges, refills, vaults, bills, adverts.
  const LoopCounts& l = s.loop;
  std::snprintf(line, sizeof line, " | loop dep %d bridge %d refill %d vault %d bill %d ad %d", l[LoopStep::Deposit],
                l[LoopStep::BridgePaid], l[LoopStep::RefillBought], l[LoopStep::VaultOpened], l[LoopStep::BillPaid],
                l[LoopStep::AdvertWatched]);
  text += line;
  // Anything smaller would print as +0.00.
  if (drawMs_ > 0.005) {
    std::snprintf(line, sizeof line, " (+%.2f drawing)", drawMs_);
    text += line;
  }
  const std::string notice = StatusLineNotice(engine.preferences());
  // On a terminal the line is rewritten in place (erasing what a longer line left), so it must fit
  // on one row; in a log each update is a line of its own, whole.
  if (tty_) {
    // The width is asked for at every update, so a resized terminal is followed. The last line
    // ends in a newline so that later output does not overwrite it.
    out_ << '\r' << FitStatusLine(text, notice, TerminalColumns()) << "\x1b[K" << (last ? "\n" : "") << std::flush;
  } else {
    // Flushed line by line: a run killed mid-way still leaves every line it printed.
    out_ << text << notice << '\n' << std::flush;
  }
}

}  // namespace pq::app
