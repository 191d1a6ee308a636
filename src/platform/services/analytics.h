#pragma once
// Progression events, kept in memory and appended to a local event log when the service has a
// file: one JSON object a line, {"time", "session", "status", "name"}. A log that cannot be read
// back is set aside (kept beside it, never deleted) and a new one is started, with one message.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pq {

class Log;

enum class ProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };
// "undefined", "start", "complete", "fail".
const char* ProgressionStatusName(ProgressionStatus status);

struct ProgressionEvent {
  ProgressionStatus status;
  std::string name;
};

// One line of the log as read back.
struct LoggedEvent {
  std::string time;     // UTC, "YYYY-MM-DDThh:mm:ssZ"
  std::string session;  // the run that wrote it
  std::string status;
  std::string name;
};

struct EventLogRead {
  std::vector<LoggedEvent> events;
  // Empty when the whole file reads (a missing file reads as no events); else "line N: what".
  std::string problem;
};
EventLogRead ReadEventLog(const std::filesystem::path& file);

class AnalyticsService {
 public:
  // A fresh session name from the wall clock and the process, so two runs never share one.
  AnalyticsService();

  // Events from now on are also appended to `file` (its folder is created when missing). A file
  // already there that does not read back is moved aside first; `log` gets the one warning.
  void SetLogFile(std::filesystem::path file, Log& log);

  void Progression(ProgressionStatus status, const std::string& name);
  const std::vector<ProgressionEvent>& events() const { return events_; }
  const std::string& session() const { return session_; }

 private:
  std::filesystem::path file_;
  std::string session_;
  std::vector<ProgressionEvent> events_;
};

}  // namespace pq
