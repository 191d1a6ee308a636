/*
 * Checks the words, reads the whole event log once, and then prints either its events or their
 * totals. A log with a problem ends the run before anything reaches the output stream, while a
 * torn line only brings a message and the events that were read still count.
 */
#include "app/commands/analytics_command.h"

#include <map>
#include <set>
#include <utility>

#include "app/run/game_store.h"
#include "platform/services/analytics.h"

namespace pq::app {

int RunAnalyticsCommand(const std::filesystem::path& dataDir, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  if (args.size() != 1 || (args[0] != "list" && args[0] != "summary")) {
    err << "usage: pebblequay analytics [--data-dir DIR] list|summary\n";
    return kAnalyticsUsage;
  }
  const std::filesystem::path file = AnalyticsLogFile(dataDir);
  const EventLogRead read = ReadEventLog(file);
  if (!read.problem.empty()) {
    err << file.string() << ": " << read.problem << " (the game sets it aside when it next starts)\n";
    return kAnalyticsUsage;
  }
  if (!read.tornLine.empty()) err << file.string() << ": " << read.tornLine << " (left out; the lines before it are read)\n";
  if (args[0] == "list") {
    for (const LoggedEvent& e : read.events) out << e.time << '\t' << e.session << '\t' << e.status << '\t' << e.name << '\n';
    return kAnalyticsOk;
  }
  std::set<std::string> sessions;
  // Keyed by status and then name, so the map's own order sorts the summary. Two events that share
  // both make one line with the count 2.
  std::map<std::pair<std::string, std::string>, int> kinds;
  for (const LoggedEvent& e : read.events) {
    sessions.insert(e.session);
    ++kinds[{e.status, e.name}];
  }
  out << "events " << read.events.size() << "\nsessions " << sessions.size() << '\n';
  for (const auto& [kind, count] : kinds) out << kind.first << '\t' << kind.second << '\t' << count << '\n';
  return kAnalyticsOk;
}

}  // namespace pq::app
