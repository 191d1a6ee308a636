/*
 * Ties the SQLite store and the analytics log to a claimed data folder, and turns the store's save
 * problem into text for display.
 */
#include "app/run/game_store.h"

#include "platform/services/folder_claim.h"

namespace pq::app {

SqlitePreferences* OpenGameStore(Engine& engine, std::ostream& err) {
  const std::filesystem::path folder = engine.device().PersistentDataPath();
  ClaimAttempt attempt = FolderClaim::Take(folder);
  // Decided before the store is opened, so a refusal leaves the engine's preferences and analytics
  // log untouched.
  if (attempt.outcome == FolderClaim::Outcome::HeldElsewhere) {
    err << "Another game is already running on the data folder " << folder.string()
        << "; only one game may use a data folder at a time (close it, or give this one another --data-dir)\n";
    return nullptr;
  }
  if (attempt.outcome == FolderClaim::Outcome::Unavailable) {
    engine.log().Warn("The data folder cannot be claimed for this game (" + attempt.reason +
                      "); another game on it would not be stopped");
  }
  auto store = SqlitePreferences::Open(PreferencesFile(folder), engine.log());
  if (attempt.claim) store->HoldClaim(std::move(*attempt.claim));
  // Taken before the move below empties `store`; the engine owns the object from then on, so the
  // returned pointer must not outlive it there.
  SqlitePreferences* installed = store.get();
  engine.SetPreferences(std::move(store));
  engine.analytics().SetLogFile(AnalyticsLogFile(folder), engine.log());
  return installed;
}

std::filesystem::path AnalyticsLogFile(const std::filesystem::path& dataDir) { return dataDir / "analytics.jsonl"; }

std::string SaveNotice(const Preferences& preferences) {
  const std::string problem = preferences.SaveProblem();
  return problem.empty() ? std::string() : "progress not saved: " + problem;
}

std::string StatusLineNotice(const Preferences& preferences) {
  const std::string notice = SaveNotice(preferences);
  // An empty notice gets no separator; a problem of "disk full" gives " | progress not saved: disk
  // full".
  return notice.empty() ? notice : " | " + notice;
}

}  // namespace pq::app
