#include "platform/services/sqlite/sqlite_preferences.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/services/durable_write.h"

namespace pq {

namespace fs = std::filesystem;

namespace {

// Bumped when the table changes shape; a file with another version is treated as foreign.
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateTable =
    "CREATE TABLE prefs ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK (type IN ('int', 'float')), "
    // No declared type, so SQLite keeps integers as integers and reals as reals.
    "value)";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kSelectAll = "SELECT key, type, value FROM prefs";
constexpr std::string_view kIntType = "int";
constexpr std::string_view kFloatType = "float";

// SQLite's side files: a leftover -wal or hot -journal beside a fresh file would be replayed into
// it, bringing the damage back, so they move aside with the main file.
constexpr std::array<std::string_view, 3> kSideFileSuffixes = {"-wal", "-shm", "-journal"};

// Built by appending: GCC 12 at -O3 reports a false -Wrestrict on `"literal" + std::string`.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.size();
  }
  std::string joined;
  joined.reserve(size);
  for (const std::string_view part : parts) {
    joined.append(part);
  }
  return joined;
}

using DbHandle = SqlitePreferences::DbHandle;
using StatementHandle = SqlitePreferences::StatementHandle;

// What went wrong with an open, and whether the file itself is to blame.
struct Attempt {
  DbHandle db;
  bool damaged = false;
  std::string reason;
  MemoryPreferences rows;
  int skippedRows = 0;
};

StatementHandle Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  return StatementHandle(raw);
}

bool IsDamageCode(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void Fail(Attempt& attempt, sqlite3* db, std::string_view doing) {
  attempt.damaged = IsDamageCode(sqlite3_errcode(db));
  attempt.reason = Join({doing, ": ", sqlite3_errmsg(db)});
}

// A failed step's own code and words, kept before a rollback can replace them with its own.
struct SqlError {
  int code = SQLITE_OK;
  std::string message;
  static SqlError Of(sqlite3* db) { return {sqlite3_errcode(db), sqlite3_errmsg(db)}; }
};

// The first column of the first row as text; nullopt (with the error left on `db`) on failure.
std::optional<std::string> QueryText(sqlite3* db, const char* sql) {
  const StatementHandle statement = Prepare(db, sql);
  if (!statement) {
    return std::nullopt;
  }
  const int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_DONE) {
    return std::string();
  }
  if (rc != SQLITE_ROW) {
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  return std::string(text == nullptr ? "" : text);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

enum class Layout { Empty, Ours, Foreign };

// Read-only checks, so a foreign file is moved aside exactly as it was found.
std::optional<Layout> ReadLayout(sqlite3* db) {
  const auto tables = QueryText(
      db, "SELECT group_concat(name, ',') FROM "
          "(SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
          "ORDER BY name)");
  if (!tables) {
    return std::nullopt;
  }
  if (tables->empty()) {
    return Layout::Empty;
  }
  if (*tables != "prefs") {
    return Layout::Foreign;
  }
  const auto version = QueryText(db, "PRAGMA user_version");
  const auto columns = QueryText(
      db, "SELECT group_concat(name || ':' || pk, ',') FROM (SELECT name, pk FROM pragma_table_info('prefs') "
          "ORDER BY cid)");
  if (!version || !columns) {
    return std::nullopt;
  }
  const bool ours = *version == std::to_string(kSchemaVersion) && *columns == "key:1,type:0,value:0";
  return ours ? Layout::Ours : Layout::Foreign;
}

std::optional<SqlError> CreateSchema(sqlite3* db) {
  const std::string version = Join({"PRAGMA user_version = ", std::to_string(kSchemaVersion)});
  if (!Exec(db, "BEGIN IMMEDIATE")) {
    return SqlError::Of(db);
  }
  if (Exec(db, kCreateTable) && Exec(db, version.c_str()) && Exec(db, "COMMIT")) {
    return std::nullopt;
  }
  const SqlError failed = SqlError::Of(db);
  // A failed COMMIT (a full disk) has already ended the transaction itself.
  if (sqlite3_get_autocommit(db) == 0) {
    Exec(db, "ROLLBACK");
  }
  return failed;
}

// False for a row that cannot be one of ours (edited by hand, or written by something else).
bool LoadRow(sqlite3_stmt* row, MemoryPreferences& into) {
  const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
  const auto* typeText = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
  if (keyText == nullptr || typeText == nullptr) {
    return false;
  }
  // Read the length after the text: sqlite3_column_bytes refers to the last conversion.
  const std::string_view key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
  const std::string_view type(typeText);
  const int valueType = sqlite3_column_type(row, 2);
  if (type == kIntType && valueType == SQLITE_INTEGER) {
    const sqlite3_int64 value = sqlite3_column_int64(row, 2);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      return false;
    }
    into.SetInt(key, static_cast<int>(value));
    return true;
  }
  if (type == kFloatType && (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER)) {
    into.SetFloat(key, static_cast<float>(sqlite3_column_double(row, 2)));
    return true;
  }
  // SQLite stores a bound NaN as NULL; that is the only way a float row comes back NULL.
  if (type == kFloatType && valueType == SQLITE_NULL) {
    into.SetFloat(key, std::numeric_limits<float>::quiet_NaN());
    return true;
  }
  return false;
}

bool LoadRows(sqlite3* db, MemoryPreferences& into, int& skipped) {
  const StatementHandle select = Prepare(db, kSelectAll);
  if (!select) {
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    if (!LoadRow(select.get(), into)) {
      ++skipped;
    }
  }
  return rc == SQLITE_DONE;
}

void KeepSideFilesOnClose(sqlite3* db, bool keep) {
  int flag = keep ? 1 : 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, flag, nullptr);
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &flag);
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

Attempt TryOpen(const fs::path& file, std::chrono::milliseconds busyTimeout) {
  Attempt attempt;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is allocated even when the open fails and must still be closed.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    attempt.damaged = Exists(file);
    attempt.reason = Join({"cannot be opened: ", raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)});
    return attempt;
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout.count()));
  // Until the file is known to be ours, closing must leave it exactly as found: by default the
  // last connection checkpoints a -wal into the main file and deletes it.
  KeepSideFilesOnClose(db.get(), true);

  // The full check, not the quick one: only it compares the key index with the rows, and a store
  // whose index has lost a row would write a key's new value onto another key. A store of a few
  // rows costs well under a millisecond either way.
  const auto check = QueryText(db.get(), "PRAGMA integrity_check");
  if (!check) {
    Fail(attempt, db.get(), "is not a readable database");
    return attempt;
  }
  if (*check != "ok") {
    attempt.damaged = true;
    attempt.reason = Join({"failed its integrity check: ", *check});
    return attempt;
  }
  const auto layout = ReadLayout(db.get());
  if (!layout) {
    Fail(attempt, db.get(), "could not be read");
    return attempt;
  }
  if (*layout == Layout::Foreign) {
    attempt.damaged = true;
    attempt.reason = "holds tables that are not a preference store";
    return attempt;
  }
  // A read-only file answers with its current mode; its writes then fail and are reported then.
  if (!QueryText(db.get(), "PRAGMA journal_mode = WAL") || !Exec(db.get(), "PRAGMA synchronous = NORMAL")) {
    Fail(attempt, db.get(), "could not be set up");
    return attempt;
  }
  if (*layout == Layout::Empty) {
    if (const auto failed = CreateSchema(db.get())) {
      attempt.damaged = IsDamageCode(failed->code);
      attempt.reason = Join({"could not be created: ", failed->message});
      return attempt;
    }
  }
  if (!LoadRows(db.get(), attempt.rows, attempt.skippedRows)) {
    Fail(attempt, db.get(), "could not be read");
    return attempt;
  }
  KeepSideFilesOnClose(db.get(), false);
  attempt.db = std::move(db);
  return attempt;
}

std::string UtcStamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(now);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text.data();
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += std::string(suffix);
  return result;
}

// A URI names the file so that open flags can ride along; characters a URI gives meaning to are
// escaped.
std::string FileUri(const fs::path& file, std::string_view parameters) {
  std::string uri = "file:";
  for (const unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(char(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return Join({uri, "?", parameters});
}

bool HoldsUncheckpointedWrites(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(WithSuffix(file, "-wal"), error);
  return !error && size > 0;
}

// A store whose folder cannot be written to (a full disk, a read-only folder) cannot start its
// write-ahead log, so it cannot even be read the usual way. Read-only, it still yields the
// player's progress for this run. Without a log beside it (the last game closed cleanly) the file
// is all there is and may be read as immutable, which needs no side files at all.
Attempt TryOpenReadOnly(const fs::path& file) {
  Attempt attempt;
  for (const std::string_view parameters : {"mode=ro", "mode=ro&immutable=1"}) {
    if (parameters.find("immutable") != std::string_view::npos && HoldsUncheckpointedWrites(file)) break;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(FileUri(file, parameters).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) continue;
    const auto layout = ReadLayout(db.get());
    if (!layout || *layout != Layout::Ours) continue;
    if (LoadRows(db.get(), attempt.rows, attempt.skippedRows)) {
      attempt.db = std::move(db);
      return attempt;
    }
  }
  return attempt;
}

bool NameIsFree(const fs::path& aside) {
  if (Exists(aside)) {
    return false;
  }
  for (const std::string_view suffix : kSideFileSuffixes) {
    if (Exists(WithSuffix(aside, suffix))) {
      return false;
    }
  }
  return true;
}

std::optional<fs::path> FreeAsideName(const fs::path& file) {
  const fs::path stamped = WithSuffix(file, Join({".corrupt-", UtcStamp(std::chrono::system_clock::now())}));
  // Plenty for a store that keeps failing within one second; past that, give up rather than spin.
  constexpr int kMaxCounter = 1000;
  for (int counter = 0; counter <= kMaxCounter; ++counter) {
    const fs::path candidate = counter == 0 ? stamped : WithSuffix(stamped, Join({"-", std::to_string(counter)}));
    if (NameIsFree(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Renames the file and its side files; nullopt when any of them stays behind, since a fresh
// store must not start next to the old side files.
std::optional<fs::path> MoveAside(const fs::path& file) {
  const auto aside = FreeAsideName(file);
  if (!aside) {
    return std::nullopt;
  }
  std::error_code error;
  fs::rename(file, *aside, error);
  if (error) {
    return std::nullopt;
  }
  for (const std::string_view suffix : kSideFileSuffixes) {
    const fs::path side = WithSuffix(file, suffix);
    if (Exists(side)) {
      fs::rename(side, WithSuffix(*aside, suffix), error);
      if (error) {
        return std::nullopt;
      }
    }
  }
  return aside;
}

void BindKey(sqlite3_stmt* statement, std::string_view key) {
  // An empty view may carry a null pointer, which SQLite would bind as NULL instead of ''.
  const char* text = key.empty() ? "" : key.data();
  sqlite3_bind_text64(statement, 1, text, key.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void BindType(sqlite3_stmt* statement, std::string_view type) {
  sqlite3_bind_text64(statement, 2, type.data(), type.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string Quoted(const fs::path& file) { return Join({"'", file.string(), "'"}); }

}  // namespace

fs::path PreferencesFile(const fs::path& dataDir) { return dataDir / "prefs.sqlite3"; }

void SqlitePreferences::DbCloser::operator()(sqlite3* db) const { sqlite3_close(db); }

void SqlitePreferences::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

SqlitePreferences::SqlitePreferences(fs::path file, Log& log, StoreTiming timing)
    : file_(std::move(file)), log_(log), timing_(timing), retryDelay_(timing.firstRetry) {}

SqlitePreferences::~SqlitePreferences() { Close(); }

bool SqlitePreferences::Close() {
  if (!writer_.joinable()) {
    // Never started (kept in memory), or closed already: the writer is gone either way.
    return db_ && pending_.empty();
  }
  Flush();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  writer_.join();
  // Counted once the writer is gone: a retry it had under way when told to stop ends first, and
  // what it could not write is back among the pending changes by then.
  const std::size_t unsaved = pending_.size();
  lost_ = unsaved;
  if (unsaved > 0) {
    log_.Warn(Join({"Preferences store ", Quoted(file_), " closed with ", std::to_string(unsaved),
                    " changes it could not write (", shownProblem_, "); they are lost"}));
  }
  return unsaved == 0;
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::Open(const fs::path& file, Log& log, StoreTiming timing) {
  // Not make_unique: the constructor is private so that every store goes through these checks.
  std::unique_ptr<SqlitePreferences> store(new SqlitePreferences(file, log, timing));
  std::error_code error;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), error);
  }

  Attempt attempt = TryOpen(file, timing.busyTimeout);
  const std::string name = Join({"Preferences store ", Quoted(file), " "});
  if (!attempt.db && attempt.damaged) {
    const auto aside = MoveAside(file);
    if (!aside) {
      log.Warn(Join({name, attempt.reason,
                     "; it could not be moved aside, so preferences are kept in memory for this run"}));
      store->openProblem_ = Join({"the store ", attempt.reason});
      return store;
    }
    log.Warn(Join({name, attempt.reason, "; moved it aside to ", Quoted(*aside), " and started a fresh store"}));
    attempt = TryOpen(file, timing.busyTimeout);
  }
  if (!attempt.db && Exists(file)) {
    Attempt readOnly = TryOpenReadOnly(file);
    if (readOnly.db) {
      // Read whole and closed again: the run plays on the saved progress and keeps its changes
      // in memory, saying all along that they are not saved.
      log.Warn(Join({name, attempt.reason, "; read it read-only: progress cannot be saved this run"}));
      store->openProblem_ = "the store can be read but not written, so progress cannot be saved";
      store->cache_ = std::move(readOnly.rows);
      return store;
    }
  }
  if (!attempt.db) {
    log.Warn(Join({name, attempt.reason, "; preferences are kept in memory for this run"}));
    store->openProblem_ = Join({"the store ", attempt.reason});
    return store;
  }
  if (attempt.skippedRows > 0) {
    log.Warn(Join({name, "skipped ", std::to_string(attempt.skippedRows), " unreadable entries"}));
  }
  store->cache_ = attempt.rows;
  store->disk_ = std::move(attempt.rows);
  if (!store->Adopt(std::move(attempt.db))) {
    log.Warn(Join({name, "could not prepare its writes; preferences are kept in memory for this run"}));
    store->openProblem_ = "the store could not prepare its writes";
  }
  return store;
}

bool SqlitePreferences::Adopt(DbHandle db) {
  StatementHandle upsert = Prepare(db.get(), kUpsert);
  StatementHandle remove = Prepare(db.get(), kDelete);
  StatementHandle version = Prepare(db.get(), "PRAGMA data_version");
  if (!upsert || !remove || !version || sqlite3_step(version.get()) != SQLITE_ROW) {
    return false;
  }
  // The first answer is the baseline: only a change from it means another connection committed.
  lastDataVersion_ = sqlite3_column_int64(version.get(), 0);
  sqlite3_reset(version.get());
  db_ = std::move(db);
  upsert_ = std::move(upsert);
  delete_ = std::move(remove);
  dataVersion_ = std::move(version);
  writer_ = std::thread([this] { RunWriter(); });
  return true;
}

// --- The game's thread ----------------------------------------------------------------------------

int SqlitePreferences::GetInt(std::string_view key) const { return cache_.GetInt(key); }

float SqlitePreferences::GetFloat(std::string_view key) const { return cache_.GetFloat(key); }

bool SqlitePreferences::HasKey(std::string_view key) const { return cache_.HasKey(key); }

std::vector<PreferenceEntry> SqlitePreferences::List() const { return cache_.List(); }

void SqlitePreferences::SetInt(std::string_view key, int value) {
  if (cache_.HoldsInt(key, value)) {
    return;
  }
  cache_.SetInt(key, value);
  Stage(key, Change{false, PreferenceType::Int, value, 0});
}

void SqlitePreferences::SetFloat(std::string_view key, float value) {
  if (cache_.HoldsFloat(key, value)) {
    return;
  }
  cache_.SetFloat(key, value);
  Stage(key, Change{false, PreferenceType::Float, 0, value});
}

void SqlitePreferences::DeleteKey(std::string_view key) {
  if (!cache_.HasKey(key)) {
    return;
  }
  cache_.DeleteKey(key);
  Stage(key, Change{true});
}

void SqlitePreferences::Stage(std::string_view key, Change change) {
  if (!writer_.joinable()) {
    return;
  }
  const auto it = staged_.find(key);
  if (it != staged_.end()) {
    it->second = change;
  } else {
    staged_.emplace(std::string(key), change);
  }
}

void SqlitePreferences::HandOver() {
  for (auto& [key, change] : staged_) {
    pending_.insert_or_assign(key, change);
  }
  staged_.clear();
}

void SqlitePreferences::Poll() {
  takenIn_.clear();
  if (!writer_.joinable()) {
    return;
  }
  std::string problem;
  {
    // The writer holds the mutex only to take or return a batch, but a frame must not wait even
    // for that (it may have been preempted holding it): then everything waits for the next frame.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      return;
    }
    HandOver();
    if (othersChanged_) {
      TakeInOtherWriters();
    }
    lookWanted_ = true;
    problem = problem_;
  }
  work_.notify_one();
  ReportSaveState(problem);
}

std::string SqlitePreferences::SaveProblem() const { return db_ ? shownProblem_ : openProblem_; }

void SqlitePreferences::Flush() {
  if (!writer_.joinable()) {
    return;
  }
  std::unique_lock lock(mutex_);
  HandOver();
  if (!pending_.empty() || !inFlight_.empty()) {
    // The next batch takes everything pending, so it is the last one to wait for.
    const uint64_t last = batchesTaken_ + (pending_.empty() ? 0 : 1);
    hurry_ = true;
    work_.notify_one();
    finished_.wait(lock, [&] { return batchesDone_ >= last; });
  }
  const std::string problem = problem_;
  lock.unlock();
  ReportSaveState(problem);
}

void SqlitePreferences::CatchUp() {
  if (!writer_.joinable()) {
    return;
  }
  std::unique_lock lock(mutex_);
  // A look already under way may have read the file before the change being waited for.
  const uint64_t wanted = looksTaken_ + 1;
  lookWanted_ = true;
  work_.notify_one();
  finished_.wait(lock, [&] { return looksDone_ >= wanted; });
  if (othersChanged_) {
    TakeInOtherWriters();
  }
}

void SqlitePreferences::TakeInOtherWriters() {
  othersChanged_ = false;
  // A key with a change of ours still on its way keeps our value: that write lands after theirs.
  const auto ours = [this](const std::string& key) {
    return staged_.contains(key) || pending_.contains(key) || inFlight_.contains(key);
  };
  // What actually changes in memory is noted (takenIn_), so that a recording replays it.
  for (const PreferenceEntry& entry : cache_.List()) {
    if (!disk_.HasKey(entry.key) && !ours(entry.key)) {
      cache_.DeleteKey(entry.key);
      takenIn_.push_back({PreferenceEntry{entry.key}, true});
    }
  }
  for (const PreferenceEntry& entry : disk_.List()) {
    if (ours(entry.key)) {
      continue;
    }
    const bool same = entry.type == PreferenceType::Int ? cache_.HoldsInt(entry.key, entry.intValue)
                                                        : cache_.HoldsFloat(entry.key, entry.floatValue);
    if (same) {
      continue;
    }
    if (entry.type == PreferenceType::Int) {
      cache_.SetInt(entry.key, entry.intValue);
    } else {
      cache_.SetFloat(entry.key, entry.floatValue);
    }
    takenIn_.push_back({entry, false});
  }
}

void SqlitePreferences::ReportSaveState(const std::string& problem) {
  if (!problem.empty() && shownProblem_.empty()) {
    log_.Warn(Join({"Preferences store ", Quoted(file_), " could not be written (", problem,
                    "); changes are kept and the write is retried"}));
  } else if (problem.empty() && !shownProblem_.empty()) {
    log_.Info(Join({"Preferences store ", Quoted(file_), " is written again; every change is saved"}));
  }
  shownProblem_ = problem;
}

// --- The writer thread ----------------------------------------------------------------------------

void SqlitePreferences::RunWriter() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (WriteIsDue(Clock::now())) {
      WriteBatch(lock);
    } else if (lookWanted_) {
      LookForOtherWriters(lock);
    } else if (!pending_.empty() && retryAt_) {
      work_.wait_until(lock, *retryAt_);
    } else {
      work_.wait(lock);
    }
  }
}

bool SqlitePreferences::WriteIsDue(Clock::time_point now) const {
  return !pending_.empty() && (hurry_ || !retryAt_ || now >= *retryAt_);
}

void SqlitePreferences::WriteBatch(std::unique_lock<std::mutex>& lock) {
  inFlight_.swap(pending_);
  hurry_ = false;
  ++batchesTaken_;
  lock.unlock();
  std::string error;
  const bool committed = CommitAll(inFlight_, error);
  lock.lock();
  if (committed) {
    for (const auto& [key, change] : inFlight_) {
      if (change.remove) {
        disk_.DeleteKey(key);
      } else if (change.type == PreferenceType::Int) {
        disk_.SetInt(key, change.intValue);
      } else {
        disk_.SetFloat(key, change.floatValue);
      }
    }
    diskWrites_ += static_cast<int64_t>(inFlight_.size());
    AfterDurableWrite();
    problem_.clear();
    retryAt_.reset();
    retryDelay_ = timing_.firstRetry;
  } else {
    // Back in the queue, except where a newer change of the same key has arrived meanwhile.
    pending_.merge(inFlight_);
    problem_ = error;
    retryAt_ = Clock::now() + retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, timing_.longestRetry);
  }
  inFlight_.clear();
  ++batchesDone_;
  finished_.notify_all();
}

void SqlitePreferences::LookForOtherWriters(std::unique_lock<std::mutex>& lock) {
  lookWanted_ = false;
  ++looksTaken_;
  lock.unlock();
  sqlite3_stmt* version = dataVersion_.get();
  const bool answered = sqlite3_step(version) == SQLITE_ROW;
  const int64_t now = answered ? sqlite3_column_int64(version, 0) : lastDataVersion_;
  sqlite3_reset(version);
  MemoryPreferences rows;
  int skipped = 0;
  // A failed read leaves the version unrecorded, so the next look reads again.
  const bool read = now != lastDataVersion_ && LoadRows(db_.get(), rows, skipped);
  if (read) {
    lastDataVersion_ = now;
  }
  lock.lock();
  if (read) {
    disk_ = std::move(rows);
    othersChanged_ = true;
  }
  ++looksDone_;
  finished_.notify_all();
}

bool SqlitePreferences::CommitAll(const Changes& changes, std::string& error) {
  sqlite3* db = db_.get();
  // IMMEDIATE takes the write lock up front, so the busy timeout covers the whole wait for it.
  bool ok = Exec(db, "BEGIN IMMEDIATE");
  for (auto it = changes.begin(); ok && it != changes.end(); ++it) {
    ok = RunChange(it->first, it->second, error);
  }
  if (ok && Exec(db, "COMMIT")) {
    return true;
  }
  if (error.empty()) {
    error = sqlite3_errmsg(db);
  }
  if (sqlite3_get_autocommit(db) == 0) {
    Exec(db, "ROLLBACK");
  }
  return false;
}

bool SqlitePreferences::RunChange(const std::string& key, const Change& change, std::string& error) {
  sqlite3_stmt* statement = change.remove ? delete_.get() : upsert_.get();
  BindKey(statement, key);
  if (!change.remove && change.type == PreferenceType::Int) {
    BindType(statement, kIntType);
    sqlite3_bind_int64(statement, 3, change.intValue);
  } else if (!change.remove) {
    BindType(statement, kFloatType);
    // Widening is exact, and narrowing it back on load gives the same float.
    sqlite3_bind_double(statement, 3, static_cast<double>(change.floatValue));
  }
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  if (!done) {
    // Taken before the reset, which may replace the message.
    error = sqlite3_errmsg(db_.get());
  }
  sqlite3_reset(statement);
  // The bound key points into the batch; drop it before the batch goes.
  sqlite3_clear_bindings(statement);
  return done;
}

}  // namespace pq
