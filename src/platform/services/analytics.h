#pragma once
// Progression events, kept in memory and appended to a local event log (one JSON object a line)
// when the service has a file.

#include <filesystem>
#include <string>
#include <vector>

namespace pq {

enum class ProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

struct ProgressionEvent {
  ProgressionStatus status;
  std::string name;
};

class AnalyticsService {
 public:
  // Events from now on are also appended to `file` (its folder is created when missing).
  void SetLogFile(std::filesystem::path file) { file_ = std::move(file); }

  void Progression(ProgressionStatus status, const std::string& name);
  const std::vector<ProgressionEvent>& events() const { return events_; }

 private:
  std::filesystem::path file_;
  std::vector<ProgressionEvent> events_;
};

}  // namespace pq
