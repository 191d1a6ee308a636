#pragma once
// `pebblequay analytics ...`: prints the progression events the game logged in its data folder.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace pq::app {

inline constexpr int kAnalyticsOk = 0;
inline constexpr int kAnalyticsUsage = 2;  // no such command, or a log that does not read

// `args` are the words after `analytics` (the caller has taken --data-dir):
//   list      one "time<TAB>session<TAB>status<TAB>name" line per event, oldest first
//   summary   "events N", "sessions N", then one "status<TAB>name<TAB>count" line per kind, sorted
// A log that does not read is reported on `err`, naming the file and line, and left where it is:
// the game sets it aside when it next opens the folder.
int RunAnalyticsCommand(const std::filesystem::path& dataDir, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);

}  // namespace pq::app
