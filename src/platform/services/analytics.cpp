#include "platform/services/analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <tuple>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/services/durable_write.h"
#include "platform/services/log.h"

namespace pq {

const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
    default: return "undefined";
  }
}

namespace {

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
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto fail = [&](const std::string& what) {
      read.problem = "line " + std::to_string(number) + ": " + what;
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
  return read;
}

AnalyticsService::AnalyticsService() {
  std::random_device entropy;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%04x", unsigned(entropy() & 0xffff));
  session_ = UtcNow("%Y%m%dT%H%M%SZ") + "-" + std::to_string(::getpid()) + "-" + tail;
}

void AnalyticsService::SetLogFile(std::filesystem::path file, Log& log) {
  file_ = std::move(file);
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  const EventLogRead read = ReadEventLog(file_);
  if (read.problem.empty()) return;
  std::filesystem::path aside = file_;
  aside += ".unreadable-" + UtcNow("%Y%m%dT%H%M%SZ");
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
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  // An event that cannot be written is dropped: analytics never stops the game.
  out << nlohmann::json{{"time", UtcNow("%Y-%m-%dT%H:%M:%SZ")}, {"session", session_},
                        {"status", ProgressionStatusName(status)}, {"name", name}}
             .dump()
      << '\n';
  out.close();
  AfterDurableWrite();
}

}  // namespace pq
