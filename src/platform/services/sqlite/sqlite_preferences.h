#pragma once
// The persistent preference store: one SQLite file, read whole into memory when opened.
//
// Sections: durability and the writer thread; failed writes; other programs; damage.
//
// Durability: reads and writes are served from memory, so a setter costs a map update, never a
// disk access, and reads see the new value at once. At the end of every frame (Poll) the frame's
// changes go to a writer thread together, and the writer commits everything waiting as one
// transaction, in WAL mode with synchronous=NORMAL. Changes are coalesced per key (only the latest
// value of a key is written, a delete included). So the file only ever holds the state the game
// was in at the end of some frame: a balance paid into a zone is never saved without the zone's
// new remainder. A commit reaches the operating system at once (so it survives the game being
// killed, which is how phones end apps) but is not flushed to the flash until the next checkpoint.
// Losing the last few settings on a power cut is acceptable for preferences, and the database
// stays consistent either way; synchronous=FULL would add an fsync to every commit, which costs
// milliseconds on phone storage.
//
// What a kill can lose: the changes of the frame under way, and those handed over but not yet
// committed. The writer commits as soon as it wakes, normally well under a millisecond after the
// frame; while the file is locked by another program or cannot be written, everything since the
// last commit that succeeded. A normal exit loses nothing: the destructor hands over what is left
// and waits for the writer (Flush), at most one busy timeout. Outside frames (tools, tests) call
// Flush to save.
//
// Failed writes: a commit that fails (the file locked past the busy timeout, a full disk, a read-
// only file) is kept, never dropped, and retried after a delay that doubles from 0.25 s up to 8 s;
// changes made meanwhile join it. The failure is logged once (Warn) and shown through SaveProblem
// until a commit succeeds again, which is logged (Info) too. Both lines come from Poll and Flush, on
// the game's thread, since the log is not shared with the writer.
//
// Other programs: `prefs` may edit the file while the game runs. Poll (once per frame) asks the
// writer to compare SQLite's data_version, which changes only when another connection commits;
// when it has, the writer reads every row, and the next Poll puts them into memory. A key this store
// has changed and not yet committed keeps its own value: that write replaces the other program's.
//
// Damage: a file that cannot be opened, is not a database, fails its integrity check or has a
// different layout is moved aside (never deleted) as `<file>.corrupt-<UTC YYYYMMDD-HHMMSS>[-N]`
// with its -wal and -shm files, and a fresh store is started; one Warn line says so. A sound file
// that cannot be written (a full disk, a read-only folder: its log cannot even be started) is read
// read-only instead, so the run plays on the saved progress from memory while SaveProblem says
// that progress cannot be saved. If no store can be had at that path at all, the store keeps
// working from memory for this run (one Warn line, and SaveProblem says so) rather than failing
// the game.
//
// One game thread calls the store; the writer thread is its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/services/folder_claim.h"
#include "platform/services/log.h"
#include "platform/services/preferences.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pq {

// Where the game and the `prefs` command both keep the store, inside the persistent data folder.
std::filesystem::path PreferencesFile(const std::filesystem::path& dataDir);

// How patient the writer is. The defaults suit the game; tests shorten them.
struct StoreTiming {
  // How long one commit waits for another program's write lock before it counts as failed. Long
  // enough that a `prefs` command never shows up as a problem.
  std::chrono::milliseconds busyTimeout{2000};
  std::chrono::milliseconds firstRetry{250};
  std::chrono::milliseconds longestRetry{8000};
};

class SqlitePreferences final : public Preferences {
 public:
  // Never null. Creates missing parent folders. `log` must outlive the store.
  static std::unique_ptr<SqlitePreferences> Open(const std::filesystem::path& file, Log& log,
                                                 StoreTiming timing = {});

  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;
  // Closes (see Close).
  ~SqlitePreferences() override;

  // Served from memory; never touch the disk.
  int GetInt(std::string_view key) const override;
  float GetFloat(std::string_view key) const override;
  bool HasKey(std::string_view key) const override;
  std::vector<PreferenceEntry> List() const override;

  // Change memory at once; the write goes to the writer with the frame's others (Poll) or at
  // Flush. Never wait for the disk. Setting the value and type a key already holds, or deleting a
  // missing key, writes nothing.
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void DeleteKey(std::string_view key) override;

  // Never waits: hands the frame's changes to the writer, takes in rows other programs changed,
  // asks for the next look at the file, and logs a write failure or recovery.
  void Poll() override;
  // As of the last Poll or Flush.
  std::string SaveProblem() const override;
  std::vector<PreferenceChange> TakenIn() const override { return takenIn_; }

  // Hands over what the frame has changed so far and waits until every change is committed or its
  // commit has failed (see SaveProblem); a retry that was waiting out its delay is tried now.
  void Flush();
  // Waits for a fresh look at the file and takes in what other programs changed, as Poll does over
  // the next frames.
  void CatchUp();
  // Flushes and stops the writer, so nothing is tried after this; a change that still could not
  // be written is logged as lost. True when every change reached the file (false for a store
  // kept in memory). Reads go on working; later changes stay in memory.
  bool Close();

  // The store keeps the claim on its folder until it has flushed and closed (game stores only).
  void HoldClaim(FolderClaim claim) { claim_.emplace(std::move(claim)); }

  // False when running from memory only (see the notes at the top).
  bool Persistent() const { return db_ != nullptr; }
  const std::filesystem::path& File() const { return file_; }
  // Changes committed to the file since Open; skipped, coalesced and failed writes do not count.
  int64_t DiskWrites() const { return diskWrites_.load(); }

  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
  using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

 private:
  using Clock = std::chrono::steady_clock;

  // One key's latest change waiting for the writer.
  struct Change {
    bool remove = false;
    PreferenceType type = PreferenceType::Int;
    int intValue = 0;
    float floatValue = 0;
  };
  using Changes = std::map<std::string, Change, std::less<>>;

  SqlitePreferences(std::filesystem::path file, Log& log, StoreTiming timing);

  bool Adopt(DbHandle db);
  void Stage(std::string_view key, Change change);
  // With the mutex held.
  void HandOver();
  void ReportSaveState(const std::string& problem);

  // Writer thread.
  void RunWriter();
  bool WriteIsDue(Clock::time_point now) const;
  void WriteBatch(std::unique_lock<std::mutex>& lock);
  void LookForOtherWriters(std::unique_lock<std::mutex>& lock);
  bool CommitAll(const Changes& changes, std::string& error);
  bool RunChange(const std::string& key, const Change& change, std::string& error);
  // Game thread, with the mutex held.
  void TakeInOtherWriters();

  // First, so that the folder stays claimed until everything below has been flushed and closed.
  std::optional<FolderClaim> claim_;
  std::filesystem::path file_;
  Log& log_;
  const StoreTiming timing_;
  MemoryPreferences cache_;  // the game thread's view
  Changes staged_;           // this frame's changes, handed to the writer together
  std::string openProblem_;  // why there is no file behind this store, if there is none
  // The writer's problem as of the last Poll or Flush, so that the HUD reads it without the mutex
  // and it changes between frames only.
  std::string shownProblem_;
  std::vector<PreferenceChange> takenIn_;  // by the last Poll (or CatchUp since)

  mutable std::mutex mutex_;
  std::condition_variable work_;      // the writer waits here
  std::condition_variable finished_;  // Flush and CatchUp wait here
  // Guarded by mutex_.
  Changes pending_;
  Changes inFlight_;             // being committed; read without the mutex by the writer only
  MemoryPreferences disk_;       // what the file holds, as far as the writer knows
  bool othersChanged_ = false;   // disk_ was read afresh after another program's commit
  bool lookWanted_ = false;
  bool hurry_ = false;           // Flush waits: skip the retry delay
  bool stopping_ = false;
  uint64_t batchesTaken_ = 0;
  uint64_t batchesDone_ = 0;
  uint64_t looksTaken_ = 0;
  uint64_t looksDone_ = 0;
  std::optional<Clock::time_point> retryAt_;
  std::chrono::milliseconds retryDelay_;
  std::string problem_;

  std::atomic<int64_t> diskWrites_{0};
  // Declared before the statements so that they are finalized before it closes.
  DbHandle db_;
  StatementHandle upsert_;
  StatementHandle delete_;
  StatementHandle dataVersion_;
  int64_t lastDataVersion_ = 0;  // writer thread only
  std::thread writer_;
};

}  // namespace pq
