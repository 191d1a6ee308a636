#pragma once
// Progression events, kept in memory and appended to a local event log when the service has a
// file: one JSON object a line, {"time", "session", "status", "name"}. A log that cannot be read
// back is set aside (kept beside it, never deleted) and a new one is started, with one message.

#include <cstdint>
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
  // A last line cut short (an append that ran out of disk): left out of `events`, which keeps the
  // lines before it, and described here ("line N: ..."); `wholeBytes` is where it starts.
  std::string tornLine;
  std::uintmax_t wholeBytes = 0;
};
EventLogRead ReadEventLog(const std::filesystem::path& file);

class AnalyticsService {
 public:
  // A fresh session name from the wall clock and the process, so two runs never share one.
  AnalyticsService();

  // Events from now on are also appended to `file` (its folder is created when missing), each
  // written whole or not at all. A file already there that does not read back is moved aside
  // first; one with a torn last line loses that line only. `log` gets one warning for either, and
  // one when the log cannot be written; it must outlive the service.
  void SetLogFile(std::filesystem::path file, Log& log);

  void Progression(ProgressionStatus status, const std::string& name);
  const std::vector<ProgressionEvent>& events() const { return events_; }
  const std::string& session() const { return session_; }

 private:
  // A line appended whole, or the file cut back to where it was; false when it could not be.
  bool Append(const std::string& line, std::string& why);

  std::filesystem::path file_;
  Log* log_ = nullptr;
  bool writeReported_ = false;  // a log that cannot be written is said once, not per event
  std::string session_;
  std::vector<ProgressionEvent> events_;
};

}  // namespace pq
