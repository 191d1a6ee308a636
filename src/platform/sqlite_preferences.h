#pragma once
// The persistent preference store: one SQLite file, read whole into memory when opened.
//
// Durability: every change is its own transaction, committed before the setter returns, in WAL
// mode with synchronous=NORMAL. A commit then reaches the operating system before the call returns
// (so it survives the game being killed, which is how phones end apps) but is not flushed to the
// flash until the next checkpoint. Losing the last few settings on a power cut is acceptable for
// preferences, and the database stays consistent either way; synchronous=FULL would add an fsync
// to every write, which costs milliseconds each on phone storage.
//
// Damage: a file that cannot be opened, is not a database, fails its quick check or has a
// different layout is moved aside (never deleted) as `<file>.corrupt-<UTC YYYYMMDD-HHMMSS>[-N]`
// with its -wal and -shm files, and a fresh store is started; one Warn line says so. If no store
// can be had at that path at all, the store keeps working from memory for this run (one Warn line)
// rather than failing the game.
//
// One thread at a time. Another process writing the same file is not seen until the next Open.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/preferences.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pq {

// Where the game and the `prefs` command both keep the store, inside the persistent data folder.
std::filesystem::path PreferencesFile(const std::filesystem::path& dataDir);

class SqlitePreferences final : public Preferences {
 public:
  // Never null. Creates missing parent folders. `log` must outlive the store: later write
  // failures are reported there too (once per store, not per write).
  static std::unique_ptr<SqlitePreferences> Open(const std::filesystem::path& file, Log& log);

  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;
  ~SqlitePreferences() override;

  // Served from memory; never touch the disk.
  int GetInt(std::string_view key) const override;
  float GetFloat(std::string_view key) const override;
  bool HasKey(std::string_view key) const override;
  std::vector<PreferenceEntry> List() const override;

  // Written through at once. Setting the value and type a key already holds, or deleting a
  // missing key, skips the disk. A failed write still changes the value for this run.
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void DeleteKey(std::string_view key) override;

  // False when running from memory only (see the notes at the top).
  bool Persistent() const { return db_ != nullptr; }
  const std::filesystem::path& File() const { return file_; }
  // Transactions committed to the file since Open; skipped and failed writes do not count.
  int64_t DiskWrites() const { return diskWrites_; }

  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
  using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

 private:
  SqlitePreferences(std::filesystem::path file, Log& log);

  bool Adopt(DbHandle db);
  bool LoadRows();
  // Runs one prepared write (already bound) as its own transaction.
  void Commit(sqlite3_stmt* statement);

  std::filesystem::path file_;
  Log& log_;
  MemoryPreferences cache_;
  // Declared before the statements so that they are finalized before it closes.
  DbHandle db_;
  StatementHandle upsert_;
  StatementHandle delete_;
  int64_t diskWrites_ = 0;
  bool writeFailureReported_ = false;
};

}  // namespace pq
