#include "platform/services/log.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include <unistd.h>

namespace pq {

namespace {

constexpr std::string_view Prefix(LogLevel level) {
  return level == LogLevel::Warn ? "[warn] " : "[info] ";
}

}  // namespace

void Log::Info(std::string_view line) { Append(LogLevel::Info, line); }

void Log::Warn(std::string_view line) {
  ++warnings_;
  Append(LogLevel::Warn, line);
}

void Log::Clear() { lines_.clear(); }

int Log::Count(std::string_view text) const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [text](const LogLine& l) { return l.text == text; }));
}

void Log::Append(LogLevel level, std::string_view line) {
  if (lines_.size() >= kMaxLines) {
    // Dropping one line at a time from the front would shift every kept string on each new line;
    // a batch spreads that cost thin.
    const auto drop = static_cast<std::ptrdiff_t>(kTrimLines);
    lines_.erase(lines_.begin(), std::next(lines_.begin(), drop));
  }
  lines_.push_back(LogLine{level, std::string(line)});
  if (echo_ && level >= echoLeast_) {
    // On a terminal a status line may be half written on the current row: clear it first so the
    // message stands on a row of its own; the status line comes back with its next update.
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    const std::string_view prefix = Prefix(level);
    std::fprintf(stderr, "%s%.*s%.*s\n", terminal ? "\r\x1b[K" : "", static_cast<int>(prefix.size()), prefix.data(),
                 static_cast<int>(line.size()), line.data());
  }
}

}  // namespace pq
