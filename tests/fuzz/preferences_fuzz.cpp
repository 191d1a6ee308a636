// Preference store files from outside (a damaged disk, a file put there by hand): the store opens
// whatever it finds (moving a bad file aside and starting afresh), serves reads, takes writes and
// closes, without a crash or a sanitizer report.
//
// The input is the store file's bytes. The store lives in a folder of its own under the
// temporary folder (a tmpfs such as /dev/shm is faster: set TMPDIR).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/services/log.h"
#include "platform/services/sqlite/sqlite_preferences.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pq_prefs_fuzz_" + std::to_string(::getpid()));
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  std::filesystem::create_directories(Folder());
  const std::filesystem::path file = pq::PreferencesFile(Folder());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

  pq::Log log;
  pq::StoreTiming quick;
  quick.busyTimeout = std::chrono::milliseconds(10);
  auto prefs = pq::SqlitePreferences::Open(file, log, quick);
  for (const pq::PreferenceEntry& entry : prefs->List()) {
    (void)prefs->GetInt(entry.key);
    (void)prefs->GetFloat(entry.key);
  }
  prefs->SetInt("TotalCash", prefs->GetInt("TotalCash") == 7 ? 8 : 7);
  const int cash = prefs->GetInt("TotalCash");
  prefs->SetFloat("Zone", 1.5f);
  prefs->DeleteKey("ActiveWorld");
  prefs->Flush();
  const bool saved = prefs->Close();
  // A store that says it saved must give back what it saved.
  if (saved) {
    pq::Log again;
    auto reopened = pq::SqlitePreferences::Open(file, again, quick);
    if (reopened->GetInt("TotalCash") != cash || reopened->GetFloat("Zone") != 1.5f) std::abort();
  }
  return 0;
}
