#pragma once
// The game's diagnostic lines: kept in memory so tests and tools can read back what happened, and
// echoed to stderr when a front end wants them visible.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

enum class LogLevel { Info, Warn };

struct LogLine {
  LogLevel level = LogLevel::Info;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class Log {
 public:
  // A long session (a soak run, a replay left going overnight) logs without end; only the recent
  // past is useful when reading back, so memory is capped here. When a new line would exceed it,
  // the oldest kTrimLines go at once, so right after a trim fewer lines are kept.
  static constexpr std::size_t kMaxLines = 10'000;
  static constexpr std::size_t kTrimLines = kMaxLines / 10;

  Log() = default;

  // The game's own fixed lines ("Refresh", "ShowBanner", ...). Safe to call from any hook; the
  // line is recorded before this returns.
  void Info(std::string_view line);
  // Engine messages that point at something off (a store moved aside, a fallback taken).
  void Warn(std::string_view line);

  // Oldest first; at most kMaxLines. The reference is invalidated by the next Info/Warn/Clear.
  const std::vector<LogLine>& Lines() const { return lines_; }
  void Clear();
  // How many kept lines have exactly this text, whatever their level.
  int Count(std::string_view text) const;
  // Warnings since the log was made, trimmed or cleared ones too.
  int64_t WarningCount() const { return warnings_; }

  // Off by default so tests stay quiet; headless and desktop front ends turn it on. Lines below
  // `least` are kept but not echoed: a quiet run shows only what points at a problem.
  void SetEcho(bool echo, LogLevel least = LogLevel::Info) {
    echo_ = echo;
    echoLeast_ = least;
  }
  bool Echo() const { return echo_; }

 private:
  void Append(LogLevel level, std::string_view line);

  std::vector<LogLine> lines_;
  int64_t warnings_ = 0;
  bool echo_ = false;
  LogLevel echoLeast_ = LogLevel::Info;
};

}  // namespace pq
