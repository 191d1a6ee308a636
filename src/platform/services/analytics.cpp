/*
 * Records progression events in memory and, once a log file is set, as JSON lines on disk.
 * SetLogFile has to run first for events to reach the disk: it reads the existing log through
 * ReadEventLog, then keeps it, cuts off its torn tail or renames it away. Progression then builds
 * one line per event and hands it to Append, which opens and closes the file on each call. An
 * empty file_ is the switch that turns writing off while events still gather in memory.
 */
#include "platform/services/analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/services/durable_write.h"
#include "platform/services/log.h"

namespace pq {

// Writer and reader share these spellings, so changing one makes logs already on disk unreadable
// to ReadEventLog. A value outside the enum gives "undefined".
const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
    default: return "undefined";
  }
}

namespace {

// gmtime_r fills the caller's own struct, so no static buffer is shared between threads. The text
// must fit 31 characters and a terminator; the longest format used here gives 20.
std::string UtcNow(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

bool IsStatusName(const std::string& s) {
  for (ProgressionStatus p : {ProgressionStatus::Undefined, ProgressionStatus::Start, ProgressionStatus::Complete,
                              ProgressionStatus::Fail})
    if (s == ProgressionStatusName(p)) return true;
  return false;
}

}  // namespace

EventLogRead ReadEventLog(const std::filesystem::path& file) {
  EventLogRead read;
  std::ifstream in(file, std::ios::binary);
  if (!in) return read;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t newline = text.find('\n', start);
    const bool unterminated = newline == std::string::npos;
    const std::string line = text.substr(start, unterminated ? std::string::npos : newline - start);
    // With 120 bytes of good lines and a 30-byte broken fragment after them, lineStart is 120 at
    // the fragment; that becomes wholeBytes, the length SetLogFile cuts the file to.
    const size_t lineStart = start;
    start = unterminated ? text.size() : newline + 1;
    ++number;
    auto fail = [&](const std::string& what) {
      // Appends are whole lines ended by a newline, so a broken line without one is the tail of an
      // append that ran out of room: it alone is lost.
      if (unterminated) {
        read.tornLine = "line " + std::to_string(number) + ": " + what + ", cut short";
        read.wholeBytes = lineStart;
      } else {
        read.problem = "line " + std::to_string(number) + ": " + what;
      }
    };
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      fail("not a JSON object");
      break;
    }
    LoggedEvent e;
    bool complete = true;
    // Time and session came later: lines from before them read with those empty.
    for (auto [key, slot, needed] : {std::tuple{"time", &e.time, false}, std::tuple{"session", &e.session, false},
                                     std::tuple{"status", &e.status, true}, std::tuple{"name", &e.name, true}}) {
      auto it = j.find(key);
      // Only absence is forgiven for the optional keys: a "time" holding a number still fails the
      // line.
      if (it == j.end() && !needed) continue;
      if (it == j.end() || !it->is_string()) {
        fail(std::string("no text \"") + key + "\"");
        complete = false;
        break;
      }
      *slot = it->get<std::string>();
    }
    if (!complete) break;
    if (!IsStatusName(e.status)) {
      fail("unknown status \"" + e.status + "\"");
      break;
    }
    read.events.push_back(std::move(e));
  }
  if (!read.problem.empty()) read.events.clear();  // nothing half-read
  if (!read.tornLine.empty()) read.wholeBytes = std::min<std::uintmax_t>(read.wholeBytes, text.size());
  return read;
}

AnalyticsService::AnalyticsService() {
  std::random_device entropy;
  char tail[16];
  // The random part tells apart runs that share a second and a process number; 0x2a is written as
  // 002a.
  std::snprintf(tail, sizeof tail, "%04x", unsigned(entropy() & 0xffff));
  session_ = UtcNow("%Y%m%dT%H%M%SZ") + "-" + std::to_string(::getpid()) + "-" + tail;
}

void AnalyticsService::SetLogFile(std::filesystem::path file, Log& log) {
  file_ = std::move(file);
  log_ = &log;
  writeReported_ = false;
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // symlink_status looks at the name itself, so a link is refused even when it points to a regular
  // file, in line with O_NOFOLLOW in Append. A missing file passes and is created by the first
  // append.
  const auto status = std::filesystem::symlink_status(file_, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    log.Warn("The analytics log " + file_.string() + " is not a file; events of this run are not written");
    file_.clear();
    return;
  }
  const EventLogRead read = ReadEventLog(file_);
  if (read.problem.empty() && !read.tornLine.empty()) {
    // The good lines stay where they are; only the cut-short tail goes.
    std::filesystem::resize_file(file_, read.wholeBytes, ec);
    log.Warn("The analytics log " + file_.string() + " ended in a torn event (" + read.tornLine + "); " +
             (ec ? "it could not be cut off (" + ec.message() + ")" : std::string("it was dropped")));
    return;
  }
  if (read.problem.empty()) return;
  std::filesystem::path aside = file_;
  aside += ".unreadable-" + UtcNow("%Y%m%dT%H%M%SZ");
  // rename would replace a file already at the target, so a taken name gets a number: the second
  // log set aside within one second ends in "-2".
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
    aside = file_;
    aside += ".unreadable-" + UtcNow("%Y%m%dT%H%M%SZ") + "-" + std::to_string(n);
  }
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    // Appending behind an unreadable part would only bury new events in it.
    log.Warn("The analytics log " + file_.string() + " cannot be read (" + read.problem +
             ") nor moved aside (" + ec.message() + "); events of this run are not written");
    file_.clear();
    return;
  }
  log.Warn("The analytics log " + file_.string() + " could not be read (" + read.problem + "); it was moved to " +
           aside.string() + " and a new one started");
}

void AnalyticsService::Progression(ProgressionStatus status, const std::string& name) {
  events_.push_back({status, name});
  if (file_.empty()) return;
  // dump without an indent gives one line and escapes a newline inside the name, so an event
  // cannot spread over two lines of the log.
  const std::string line = nlohmann::json{{"time", UtcNow("%Y-%m-%dT%H:%M:%SZ")}, {"session", session_},
                                          {"status", ProgressionStatusName(status)}, {"name", name}}
                               .dump() +
                           '\n';
  std::string why;
  // An event that cannot be written is dropped: analytics never stops the game.
  if (Append(line, why)) {
    AfterDurableWrite();
    return;
  }
  if (writeReported_) return;
  writeReported_ = true;
  if (log_) log_->Warn("The analytics log " + file_.string() + " cannot be written (" + why + "); events are dropped");
}

bool AnalyticsService::Append(const std::string& line, std::string& why) {
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // The size before writing is where a failed append is cut back to: if 40 of 100 bytes went into
  // a 300-byte log, it returns to 300.
  struct stat before {};
  bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (!ok) why = "not a regular file";
  size_t done = 0;
  // write may take only part of the line, say 60 of 100 bytes, so the loop goes on from done with
  // the other 40. A signal that arrives before anything is written just repeats the call.
  while (ok && done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n == 0 ? std::strerror(ENOSPC) : std::strerror(errno);
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // Half a line would make the log unreadable from there on: what went in comes back out.
  if (!ok && done > 0 && ::ftruncate(fd, before.st_size) != 0) why += "; a part of the event is left in it";
  ::close(fd);
  return ok;
}

}  // namespace pq
