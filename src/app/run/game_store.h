#pragma once
// The game's own preference store: the SQLite file in the engine's data folder, opened only once
// the folder is claimed for this game (platform/services/folder_claim.h), and the words the front ends show
// while it cannot save.

#include <ostream>
#include <string>

#include "platform/engine.h"
#include "platform/services/sqlite/sqlite_preferences.h"

namespace pq::app {

// Claims the data folder and installs its store on the engine; the claim lasts as long as the
// store. False, with one line on `err` naming the folder, when another game holds it: then nothing
// is opened and the caller runs nothing. A folder that cannot be claimed for another reason (it is
// not writable) is not refused: the store reports that it cannot save.
// The game's analytics events go to the event log in the same folder. The store installed, for
// the caller to close at the end of the run; null when refused.
SqlitePreferences* OpenGameStore(Engine& engine, std::ostream& err);
std::filesystem::path AnalyticsLogFile(const std::filesystem::path& dataDir);

// "progress not saved: <reason>" while the store cannot save; empty while everything is saved.
std::string SaveNotice(const Preferences& preferences);
// The same as the end of a status line, " | " included; empty while everything is saved.
std::string StatusLineNotice(const Preferences& preferences);

}  // namespace pq::app
