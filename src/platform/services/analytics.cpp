#include "platform/services/analytics.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace pq {

namespace {
const char* StatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
    default: return "undefined";
  }
}
}  // namespace

void AnalyticsService::Progression(ProgressionStatus status, const std::string& name) {
  events_.push_back({status, name});
  if (file_.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  std::ofstream out(file_, std::ios::app);
  // An event that cannot be written is dropped: analytics never stops the game.
  out << nlohmann::json{{"event", "progression"}, {"status", StatusName(status)}, {"name", name}}.dump()
      << '\n';
}

}  // namespace pq
