/*
 * Checks the preference store in two layers. A typed suite runs the same rules for reading,
 * converting, replacing and listing against the memory store and the SQLite store. The remaining
 * tests use real files to check what only the SQLite store promises: changes are kept in memory at
 * once, written on Flush or close, held back while the file is locked, and merged with what other
 * programs wrote. Damaged files are set aside rather than deleted, and a store that cannot be
 * written still serves reads. Most tests close a store by leaving its scope and then reopen the
 * file to see what was really saved.
 */
#include "platform/services/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/log.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "support/small_disk.h"
#include "scratch_dir.h"

namespace pq {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

// --- The rules every store follows -------------------------------------------------------------

struct MemoryStore {
  std::unique_ptr<Preferences> Make() { return std::make_unique<MemoryPreferences>(); }
  Log log;
};

// The folder and the log are members because the opened store works with both and must not outlive
// them.
struct SqliteStore {
  std::unique_ptr<Preferences> Make() { return SqlitePreferences::Open(PreferencesFile(scratch.Path()), log); }
  ScratchDir scratch;
  Log log;
};

// backend_ has to stay declared before prefs_: it is used to initialise prefs_, and since members
// are destroyed in reverse order, the store closes before its folder and log go away.
template <typename Store>
class PreferencesContractTest : public ::testing::Test {
 protected:
  Store backend_;
  std::unique_ptr<Preferences> prefs_ = backend_.Make();
};

using Stores = ::testing::Types<MemoryStore, SqliteStore>;
TYPED_TEST_SUITE(PreferencesContractTest, Stores);

TYPED_TEST(PreferencesContractTest, MissingKeyReadsZero) {
  Preferences& prefs = *this->prefs_;
  EXPECT_EQ(prefs.GetInt("Highscore"), 0);
  EXPECT_EQ(prefs.GetFloat("Volume"), 0.0f);
  EXPECT_FALSE(prefs.HasKey("Highscore"));
  EXPECT_TRUE(prefs.List().empty());
}

// Reading a float as an int cuts towards zero, so 0.75 gives 0 and -2.9 gives -2. Values beyond
// the int range stop at its limit and NaN reads as 0, cases where a bare C++ cast would be
// undefined.
TYPED_TEST(PreferencesContractTest, ReadsConvertBetweenIntAndFloat) {
  Preferences& prefs = *this->prefs_;
  prefs.SetInt("Coins", 1234);
  prefs.SetFloat("Volume", 0.75f);
  prefs.SetFloat("Debt", -2.9f);
  prefs.SetFloat("Huge", 1e20f);
  prefs.SetFloat("Broken", std::numeric_limits<float>::quiet_NaN());

  EXPECT_EQ(prefs.GetInt("Coins"), 1234);
  EXPECT_EQ(prefs.GetFloat("Coins"), 1234.0f);
  EXPECT_EQ(prefs.GetFloat("Volume"), 0.75f);
  EXPECT_EQ(prefs.GetInt("Volume"), 0);
  EXPECT_EQ(prefs.GetInt("Debt"), -2);
  EXPECT_EQ(prefs.GetInt("Huge"), std::numeric_limits<int>::max());
  EXPECT_EQ(prefs.GetInt("Broken"), 0);
}

// A key holds one value of one type, so writing a float over an int replaces the entry instead of
// adding a second one under the same name.
TYPED_TEST(PreferencesContractTest, SetReplacesValueAndType) {
  Preferences& prefs = *this->prefs_;
  prefs.SetInt("Level", 3);
  prefs.SetInt("Level", 4);
  EXPECT_EQ(prefs.GetInt("Level"), 4);
  prefs.SetFloat("Level", 4.5f);
  EXPECT_EQ(prefs.GetFloat("Level"), 4.5f);
  ASSERT_EQ(prefs.List().size(), 1u);
  EXPECT_EQ(prefs.List()[0].type, PreferenceType::Float);
}

TYPED_TEST(PreferencesContractTest, DeleteRemovesOnlyThatKey) {
  Preferences& prefs = *this->prefs_;
  prefs.SetInt("A", 1);
  prefs.SetInt("B", 2);
  prefs.DeleteKey("A");
  // Deleting a key that does not exist is allowed and changes nothing.
  prefs.DeleteKey("never set");
  EXPECT_FALSE(prefs.HasKey("A"));
  EXPECT_EQ(prefs.GetInt("A"), 0);
  EXPECT_TRUE(prefs.HasKey("B"));
  EXPECT_EQ(prefs.List().size(), 1u);
}

// The order is by byte value, so capital B comes before small a, and the empty string is a valid
// key that sorts first. Each entry carries both number forms whatever its type: the float 2.5 also
// shows the int 2.
TYPED_TEST(PreferencesContractTest, ListIsSortedByKeyWithBothViews) {
  Preferences& prefs = *this->prefs_;
  prefs.SetFloat("b", 2.5f);
  prefs.SetInt("a", 7);
  prefs.SetInt("B", -1);
  prefs.SetInt("", 9);

  const auto entries = prefs.List();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].key, "");
  EXPECT_EQ(entries[1].key, "B");
  EXPECT_EQ(entries[2].key, "a");
  EXPECT_EQ(entries[3].key, "b");
  EXPECT_EQ(entries[2].type, PreferenceType::Int);
  EXPECT_EQ(entries[2].intValue, 7);
  EXPECT_EQ(entries[2].floatValue, 7.0f);
  EXPECT_EQ(entries[3].type, PreferenceType::Float);
  EXPECT_EQ(entries[3].intValue, 2);
  EXPECT_EQ(entries[3].floatValue, 2.5f);
}

// --- The SQLite store ---------------------------------------------------------------------------

std::string ReadBytes(const fs::path& file) {
  // A file that cannot be opened reads as an empty string rather than failing.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  // Replaces whatever the file held. The temporary stream closes at the end of the statement, so
  // the bytes are there for the next reader.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<fs::path> AsideFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Side files moved along with a database share its prefix, so they are filtered out to leave
    // one entry per store set aside.
    if (name.starts_with("prefs.sqlite3.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Builds a database with plain SQLite, the way another program (or an old build) would.
void MakeDatabase(const fs::path& file, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (const std::string& sql : statements) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // Closing the last connection folds any write-ahead log back into the main file, so a caller
  // finds the whole database in that one file.
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

int WarnCount(const Log& log) {
  int count = 0;
  for (const LogLine& line : log.Lines()) {
    count += line.level == LogLevel::Warn ? 1 : 0;
  }
  return count;
}

// Another program in the middle of a write: it holds the file's write lock until it goes.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    // IMMEDIATE takes the write lock straight away, where a plain BEGIN would wait for the first
    // write. In write-ahead mode others can still read meanwhile.
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // The object owns one connection, and a copy would close it twice.
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A commit that meets a lock fails at once, so a test need not wait out the game's patience.
constexpr StoreTiming kImpatient{std::chrono::milliseconds(0), std::chrono::milliseconds(250),
                                 std::chrono::milliseconds(8000)};

class SqlitePreferencesTest : public ::testing::Test {
 protected:
  fs::path File() const { return PreferencesFile(scratch_.Path()); }
  // Each call opens a new connection to the same file and reports to the same log, so warning
  // counts add up over every store opened in a test.
  std::unique_ptr<SqlitePreferences> Open(StoreTiming timing = {}) {
    return SqlitePreferences::Open(File(), log_, timing);
  }

  ScratchDir scratch_;
  Log log_;
};

// The inner scope closes the store, so the second half can only see what reached the file. The
// values are those a careless conversion would lose: the smallest int, negative zero, NaN and a
// float with no exact decimal form.
TEST_F(SqlitePreferencesTest, ValuesSurviveCloseAndReopen) {
  const float negativeZero = -0.0f;
  {
    auto prefs = Open();
    ASSERT_TRUE(prefs->Persistent());
    prefs->SetInt("Highscore", 9001);
    prefs->SetInt("Lowest", std::numeric_limits<int>::min());
    prefs->SetFloat("Volume", 0.1f);
    prefs->SetFloat("Zero", negativeZero);
    prefs->SetFloat("Nan", std::numeric_limits<float>::quiet_NaN());
    prefs->SetInt("Gone", 5);
    prefs->DeleteKey("Gone");
  }
  const auto prefs = Open();
  EXPECT_EQ(prefs->GetInt("Highscore"), 9001);
  EXPECT_EQ(prefs->GetInt("Lowest"), std::numeric_limits<int>::min());
  EXPECT_EQ(prefs->GetFloat("Volume"), 0.1f);
  // Negative zero compares equal to plain zero, so only the bits can show that the sign was kept.
  EXPECT_EQ(std::bit_cast<uint32_t>(prefs->GetFloat("Zero")), std::bit_cast<uint32_t>(negativeZero));
  EXPECT_TRUE(std::isnan(prefs->GetFloat("Nan")));
  EXPECT_FALSE(prefs->HasKey("Gone"));
  EXPECT_EQ(prefs->List().front().type, PreferenceType::Int);  // "Highscore"
  EXPECT_EQ(WarnCount(log_), 0);
}

TEST_F(SqlitePreferencesTest, KeysAreDataNotSql) {
  // Pasted into a statement as text, this key would end the string literal and start a second
  // command. The later write to another key shows that the table is still there.
  const std::string hostile = "x'); DROP TABLE prefs; --";
  {
    auto prefs = Open();
    prefs->SetInt(hostile, 1);
    prefs->SetInt("after", 2);
  }
  const auto prefs = Open();
  EXPECT_EQ(prefs->GetInt(hostile), 1);
  EXPECT_EQ(prefs->GetInt("after"), 2);
}

TEST_F(SqlitePreferencesTest, CreatesMissingParentFolders) {
  // Two levels are missing, so creating just the last folder would not be enough.
  const fs::path file = scratch_.Path() / "deep" / "er" / "prefs.sqlite3";
  {
    auto prefs = SqlitePreferences::Open(file, log_);
    ASSERT_TRUE(prefs->Persistent());
    prefs->SetInt("k", 1);
  }
  EXPECT_EQ(SqlitePreferences::Open(file, log_)->GetInt("k"), 1);
}

TEST_F(SqlitePreferencesTest, WriteSurvivesTheProcessBeingKilled) {
  // The parent opens its own store only after the child has died, since an SQLite connection must
  // not be carried across a fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No gtest in here: the child only writes and dies.
    Log childLog;
    auto prefs = SqlitePreferences::Open(File(), childLog);
    prefs->SetInt("Checkpoint", 12);
    prefs->SetFloat("Progress", 0.5f);
    // Committed is saved: nothing more waits for a clean exit (no checkpoint, no close).
    prefs->Flush();
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the kill had not worked, the child would have left through _exit with code 3 and this would
  // fail, so a normal exit cannot pass for a crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  const auto prefs = Open();
  EXPECT_EQ(prefs->GetInt("Checkpoint"), 12);
  EXPECT_EQ(prefs->GetFloat("Progress"), 0.5f);
  EXPECT_EQ(WarnCount(log_), 0);
}

TEST_F(SqlitePreferencesTest, UnchangedWriteSkipsTheDisk) {
  auto prefs = Open();
  prefs->SetInt("Coins", 10);
  prefs->SetFloat("Volume", 0.5f);
  prefs->Flush();
  // Taken after a flush, so the first two writes are already counted and anything more comes from
  // the calls below.
  const int64_t writes = prefs->DiskWrites();
  // Every commit appends to the write-ahead log, so an unchanged size confirms the write counter
  // from outside the store.
  const auto walSize = fs::file_size(fs::path(File()) += "-wal");

  prefs->SetInt("Coins", 10);
  prefs->SetFloat("Volume", 0.5f);
  prefs->DeleteKey("never set");
  prefs->Flush();
  EXPECT_EQ(prefs->DiskWrites(), writes);
  EXPECT_EQ(fs::file_size(fs::path(File()) += "-wal"), walSize);

  // Same number, other type, or a new value: each is one real write (flushed one by one, since
  // changes to one key waiting together are written once).
  prefs->SetFloat("Coins", 10.0f);
  prefs->Flush();
  prefs->SetInt("Volume", 1);
  prefs->Flush();
  prefs->SetInt("Volume", 2);
  prefs->Flush();
  prefs->DeleteKey("Coins");
  prefs->Flush();
  // The four are Coins turning from int to float, Volume turning from float to int, Volume going
  // from 1 to 2, and the delete.
  EXPECT_EQ(prefs->DiskWrites(), writes + 4);
  EXPECT_GT(fs::file_size(fs::path(File()) += "-wal"), walSize);
}

TEST_F(SqlitePreferencesTest, AWriteThatMeetsALockIsKeptReportedOnceAndSavedLater) {
  // With no waiting time, each flush against the lock fails at once instead of holding up the
  // test.
  auto prefs = Open(kImpatient);
  prefs->SetInt("TotalCash", 10);
  prefs->Flush();
  {
    const WriteLock other(File());
    prefs->SetInt("TotalCash", 20);
    prefs->SetFloat("BridgeZone0", 30);
    // Reads come from memory, so the new value counts for the game even though it cannot be saved
    // yet.
    EXPECT_EQ(prefs->GetInt("TotalCash"), 20);
    prefs->Flush();
    EXPECT_NE(prefs->SaveProblem().find("locked"), std::string::npos) << prefs->SaveProblem();
    // Replaces the 20 that is still waiting, so when the lock goes only 25 is left to be written.
    prefs->SetInt("TotalCash", 25);
    prefs->Flush();
    EXPECT_NE(prefs->SaveProblem(), "");
    // Two flushes have failed by now, but a problem that goes on is logged just once.
    EXPECT_EQ(WarnCount(log_), 1);
    EXPECT_EQ(Open()->GetInt("TotalCash"), 10) << "nothing reached the file while it was locked";
  }
  // The lock ended with the scope above, so this flush writes what was kept and clears the
  // problem.
  prefs->Flush();
  EXPECT_EQ(prefs->SaveProblem(), "");
  EXPECT_EQ(WarnCount(log_), 1);
  EXPECT_EQ(log_.Lines().back().level, LogLevel::Info) << "saving again is said too";

  const auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("TotalCash"), 25);
  EXPECT_EQ(reopened->GetFloat("BridgeZone0"), 30.0f);
}

TEST_F(SqlitePreferencesTest, ChangesThatWaitTogetherLandAsTheLastOneLeftThem) {
  {
    auto prefs = Open(kImpatient);
    prefs->SetInt("Gone", 1);
    prefs->SetInt("Back", 1);
    prefs->Flush();
    // Declared after prefs on purpose: locals are destroyed in reverse order, so the lock is
    // released first and the closing store can write. The other way round, the waiting changes
    // would meet the lock again.
    const WriteLock other(File());
    prefs->DeleteKey("Gone");
    prefs->SetInt("Twice", 1);
    prefs->SetFloat("Twice", 2.5f);
    prefs->DeleteKey("Back");
    prefs->SetInt("Back", 7);
    // Set and deleted within one wait, so this key must never show up in the file.
    prefs->SetInt("Fleeting", 3);
    prefs->DeleteKey("Fleeting");
    prefs->Flush();
    ASSERT_NE(prefs->SaveProblem(), "") << "the changes must have waited together";
  }
  // Closing, with the lock gone, wrote them.
  const auto prefs = Open();
  EXPECT_FALSE(prefs->HasKey("Gone"));
  EXPECT_FALSE(prefs->HasKey("Fleeting"));
  EXPECT_EQ(prefs->GetFloat("Twice"), 2.5f);
  EXPECT_EQ(prefs->List()[1].type, PreferenceType::Float);  // "Twice"
  EXPECT_EQ(prefs->GetInt("Back"), 7);
}

TEST_F(SqlitePreferencesTest, TakesInWhatAnotherProgramChangedButKeepsItsOwnNewerChanges) {
  auto game = Open(kImpatient);
  game->SetInt("TotalCash", 100);
  game->SetInt("Bridge0", 1);
  game->SetFloat("BridgeZone0", 50);
  game->Flush();
  {
    Log toolLog;
    // Closes at the end of its scope, which puts all four of its changes in the file before the
    // game looks.
    auto tool = SqlitePreferences::Open(File(), toolLog);
    tool->SetInt("TotalCash", 500);
    tool->DeleteKey("Bridge0");
    tool->SetFloat("BridgeZone0", 10);
    tool->SetInt("ActiveWorld", 1);
  }
  {
    // Holds the game's own change back, so that it is still waiting when the game looks.
    const WriteLock other(File());
    game->SetFloat("BridgeZone0", 40);
    // Fails because of the lock, so the 40 stays waiting. CatchUp then reads the tool's 10 for the
    // same key and must not let it replace the waiting value.
    game->Flush();
    game->CatchUp();
  }
  EXPECT_EQ(game->GetInt("TotalCash"), 500);
  EXPECT_FALSE(game->HasKey("Bridge0"));
  EXPECT_EQ(game->GetInt("ActiveWorld"), 1);
  EXPECT_EQ(game->GetFloat("BridgeZone0"), 40.0f) << "the game's later change wins";
  // What a recording of the run must replay: exactly the changes that reached the game's memory.
  const std::vector<PreferenceChange> takenIn = {{PreferenceEntry{"Bridge0"}, true},
                                                 {{"ActiveWorld", PreferenceType::Int, 1, 1.0f}, false},
                                                 {{"TotalCash", PreferenceType::Int, 500, 500.0f}, false}};
  // The removal comes first, then the set values in key order. BridgeZone0 is absent because the
  // tool's 10 never reached the game's memory.
  EXPECT_EQ(game->TakenIn(), takenIn);
  game->Poll();
  EXPECT_TRUE(game->TakenIn().empty()) << "each frame's look reports only its own changes";
  // Closing writes the waiting 40 over the tool's 10, as the reopened store shows.
  game.reset();
  EXPECT_EQ(Open()->GetFloat("BridgeZone0"), 40.0f);
}

struct DamagedStoreCase {
  const char* name;
  // Leaves a damaged store at the given path.
  void (*make)(const fs::path& file);
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The top eight
// bits of each number are used because the low bits of such a generator repeat quickly.
void RandomBytes(const fs::path& file) {
  std::string bytes(4096, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  WriteBytes(file, bytes);
}

void SqliteHeaderThenGarbage(const fs::path& file) {
  std::string bytes = "SQLite format 3";
  // The file header is 16 bytes including a closing zero, which the string built from the literal
  // leaves out.
  bytes.push_back('\0');
  bytes.append(8192, '\x5a');
  WriteBytes(file, bytes);
}

void ForeignTables(const fs::path& file) {
  MakeDatabase(file, {"CREATE TABLE scores (name TEXT, points INTEGER)", "INSERT INTO scores VALUES ('p', 3)"});
}

// The version number and the table name both fit here, so only a look at the columns can tell that
// the table is not usable.
void OurTableNameWrongColumns(const fs::path& file) {
  MakeDatabase(file, {"CREATE TABLE prefs (id INTEGER PRIMARY KEY, blob BLOB)", "PRAGMA user_version = 1"});
}

// A key changed in its row but not in the key index, as a flipped bit on the disk does it: the
// quick check passes such a file, and a write to the key would land on the wrong row.
void RowThatItsIndexNoLongerMatches(const fs::path& file) {
  {
    Log log;
    auto prefs = SqlitePreferences::Open(file, log);
    prefs->SetInt("TotalCash", 120);
    // The store must close cleanly first, so that the row and its index entry are both in the main
    // file, where the edit below looks for them.
    ASSERT_TRUE(prefs->Close());
  }
  std::string bytes = ReadBytes(file);
  const size_t row = bytes.find("TotalCash");  // the table comes before its index in the file
  ASSERT_NE(row, std::string::npos);
  ASSERT_NE(bytes.find("TotalCash", row + 1), std::string::npos) << "the index holds the key too";
  // Turns TotalCash into Tota0Cash in the row alone. The length stays the same, so the file's
  // layout is still sound and only the index disagrees.
  bytes[row + 4] = '0';
  WriteBytes(file, bytes);
}

// The side files are written after the database has closed, because a clean close in write-ahead
// mode removes them.
void ForeignStoreWithSideFiles(const fs::path& file) {
  MakeDatabase(file, {"PRAGMA journal_mode = WAL", "CREATE TABLE other (x)", "INSERT INTO other VALUES (1)"});
  WriteBytes(fs::path(file) += "-wal", "stale log");
  WriteBytes(fs::path(file) += "-shm", "stale index");
}

TEST_F(SqlitePreferencesTest, DamagedStoreIsMovedAsideKeptAndReplaced) {
  const DamagedStoreCase cases[] = {
      {"random bytes", RandomBytes},
      {"sqlite header then garbage", SqliteHeaderThenGarbage},
      {"foreign tables", ForeignTables},
      {"our table name with other columns", OurTableNameWrongColumns},
      {"foreign store with side files", ForeignStoreWithSideFiles},
      {"a row its index no longer matches", RowThatItsIndexNoLongerMatches},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const ScratchDir scratch;
    const fs::path file = PreferencesFile(scratch.Path());
    make(file);
    // Read before the store opens the path, to prove later that the damaged file was kept byte for
    // byte.
    const std::string original = ReadBytes(file);
    const bool hadWal = fs::exists(fs::path(file) += "-wal");
    const std::string originalWal = hadWal ? ReadBytes(fs::path(file) += "-wal") : "";

    Log log;
    {
      auto prefs = SqlitePreferences::Open(file, log);
      ASSERT_TRUE(prefs->Persistent());
      EXPECT_TRUE(prefs->List().empty());
      // Shows that the replacement store really saves: the value is looked for again below through
      // a new connection.
      prefs->SetInt("Fresh", 1);
    }
    ASSERT_EQ(WarnCount(log), 1);
    const std::string& warning = log.Lines().back().text;
    EXPECT_NE(warning.find(file.string()), std::string::npos) << warning;

    const auto aside = AsideFiles(scratch.Path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(warning.find(aside[0].filename().string()), std::string::npos) << warning;
    EXPECT_EQ(ReadBytes(aside[0]), original);
    if (hadWal) {
      EXPECT_EQ(ReadBytes(fs::path(aside[0]) += "-wal"), originalWal);
    }

    // A log of its own, so that the warning about the damage does not count against the clean
    // reopening.
    Log reopenLog;
    EXPECT_EQ(SqlitePreferences::Open(file, reopenLog)->GetInt("Fresh"), 1);
    EXPECT_EQ(WarnCount(reopenLog), 0);
  }
}

// Builds the time part of a set-aside file's name, in UTC and with every field padded to full
// width, so 7:09:05 becomes 070905. It has to match the store's own format, or the clash the next
// test needs would not happen.
std::string StampAt(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

TEST_F(SqlitePreferencesTest, MovingAsideNeverOverwritesAnEarlierCopy) {
  // Earlier copies for this second and the next few, so the clock ticking during the test
  // cannot dodge the clash.
  const auto now = std::chrono::system_clock::now();
  std::vector<fs::path> earlier;
  // Covers the current second and the four after it, so a slow run still finds its name taken.
  for (int s = 0; s < 5; ++s) {
    fs::path copy = File();
    copy += ".corrupt-";
    copy += StampAt(now + std::chrono::seconds(s));
    earlier.push_back(copy);
    WriteBytes(earlier.back(), "earlier copy");
  }
  RandomBytes(File());
  const std::string damaged = ReadBytes(File());

  ASSERT_TRUE(Open()->Persistent());
  for (const fs::path& copy : earlier) {
    EXPECT_EQ(ReadBytes(copy), "earlier copy");
  }
  const auto aside = AsideFiles(scratch_.Path());
  ASSERT_EQ(aside.size(), earlier.size() + 1);
  bool found = false;
  for (const fs::path& copy : aside) {
    // A plain stamp has six digits after its last hyphen, so this ending can only be a counter
    // added because the name was taken.
    if (copy.filename().string().ends_with("-1")) {
      found = true;
      EXPECT_EQ(ReadBytes(copy), damaged);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(WarnCount(log_), 1);
}

// The value column has no declared type, so SQLite keeps the word as text. The other two bad rows
// hold a number too big for a 32-bit int and an unknown type name. One good row is enough to keep
// the file in place, and the three bad ones share a single warning.
TEST_F(SqlitePreferencesTest, UnreadableRowsAreSkippedWithOneWarning) {
  MakeDatabase(File(), {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)",
                        "PRAGMA user_version = 1", "INSERT INTO prefs VALUES ('good', 'int', 4)",
                        "INSERT INTO prefs VALUES ('text', 'int', 'four')",
                        "INSERT INTO prefs VALUES ('wide', 'int', 9999999999)",
                        "INSERT INTO prefs VALUES ('odd', 'string', 1)"});
  const auto prefs = Open();
  EXPECT_TRUE(prefs->Persistent());
  EXPECT_EQ(prefs->GetInt("good"), 4);
  EXPECT_EQ(prefs->List().size(), 1u);
  EXPECT_EQ(WarnCount(log_), 1);
  EXPECT_TRUE(AsideFiles(scratch_.Path()).empty());
}

TEST_F(SqlitePreferencesTest, FallsBackToMemoryWhenNoStoreCanBeMade) {
  // A file where the folder should be: no store can exist below it, whoever runs the test.
  const fs::path blocker = scratch_.Path() / "not-a-folder";
  WriteBytes(blocker, "x");

  auto prefs = SqlitePreferences::Open(blocker / "prefs.sqlite3", log_);
  EXPECT_FALSE(prefs->Persistent());
  EXPECT_EQ(WarnCount(log_), 1);
  EXPECT_NE(prefs->SaveProblem().find("cannot be opened"), std::string::npos) << prefs->SaveProblem();
  prefs->SetInt("Coins", 3);
  EXPECT_EQ(prefs->GetInt("Coins"), 3);
  // Nothing can be written without a file, so the counter stays at zero while the value still
  // reads back from memory.
  EXPECT_EQ(prefs->DiskWrites(), 0);
  EXPECT_EQ(ReadBytes(blocker), "x");
}

// A valid store on a disk that cannot take another byte, or in a folder that cannot be written:
// the log cannot be started, yet the saved progress is there and must be played on, read-only.
TEST(SqlitePreferencesOnASmallDisk, AStoreThatCannotBeWrittenIsReadAndSaysProgressCannotBeSaved) {
  struct Case {
    const char* name;
    bool readOnly;
    bool killedBeforeCheckpoint;  // the last game left its log behind
  };
  for (const Case& c : {Case{"full disk", false, false}, Case{"read-only folder", true, false},
                        Case{"read-only folder, log left behind", true, true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a disk of its own, because filling it or making it read-only would spoil it
    // for the next one.
    test::SmallDisk disk("pq_prefs_disk", 1024);
    // Mounting needs rights that a test run may not have, and the skip then ends the whole test,
    // not just this case.
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
    const fs::path file = PreferencesFile(disk.folder());
    Log log;
    {
      auto prefs = SqlitePreferences::Open(file, log);
      ASSERT_TRUE(prefs->Persistent());
      prefs->SetInt("TotalCash", 500);
      prefs->SetFloat("Zone", 40.5f);
      prefs->Flush();
      // The copies are taken after the flush, when the rows are committed, and before the scope
      // ends, because the clean close would fold the log into the main file.
      if (c.killedBeforeCheckpoint) {
        // What a kill leaves: the committed rows only in the log. Copied aside while the store is
        // open, then put back in place of the files a clean close leaves.
        std::filesystem::copy_file(file, disk.folder() / "main.copy");
        std::filesystem::copy_file(fs::path(file.string() + "-wal"), disk.folder() / "wal.copy");
        std::filesystem::copy_file(fs::path(file.string() + "-shm"), disk.folder() / "shm.copy");
      }
    }
    if (c.killedBeforeCheckpoint) {
      // Must wait until the store has closed. The renames then replace the cleanly closed file and
      // bring back its log, as a killed game would leave them.
      std::filesystem::rename(disk.folder() / "main.copy", file);
      std::filesystem::rename(disk.folder() / "wal.copy", fs::path(file.string() + "-wal"));
      std::filesystem::rename(disk.folder() / "shm.copy", fs::path(file.string() + "-shm"));
    }
    if (c.readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      // The disk is filled only after the first store has saved and closed, so the progress is
      // already on it and just new writes fail.
      disk.Fill();
    }
    // A new log, so the count below covers only warnings from opening the store that cannot be
    // written.
    Log later;
    auto prefs = SqlitePreferences::Open(file, later);
    EXPECT_EQ(prefs->GetInt("TotalCash"), 500);
    EXPECT_EQ(prefs->GetFloat("Zone"), 40.5f);
    if (!c.killedBeforeCheckpoint) {
      EXPECT_FALSE(prefs->Persistent());
      EXPECT_NE(prefs->SaveProblem().find("progress cannot be saved"), std::string::npos) << prefs->SaveProblem();
      EXPECT_EQ(WarnCount(later), 1);
    }
    // With its side files all there SQLite opens the store itself, read-only; the first write then
    // fails and is reported as any failed write is.
    prefs->SetInt("TotalCash", 510);  // play goes on in memory
    prefs->Flush();
    EXPECT_EQ(prefs->GetInt("TotalCash"), 510);
    EXPECT_FALSE(prefs->SaveProblem().empty());
    // Close returns whether everything was saved, and here the 510 exists only in memory.
    EXPECT_FALSE(prefs->Close());  // and says at the end that it was not saved
  }
}

}  // namespace
}  // namespace pq
