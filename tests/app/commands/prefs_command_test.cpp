/*
 * Runs the preferences command against a SQLite store in a scratch folder and checks its exit
 * code, output and messages. Values pass from one call to the next only through that folder, so a
 * later get or list shows what an earlier set or delete really stored. The first tests cover
 * values, types and malformed commands; the later ones make the store impossible to write, by a
 * bad folder, a full or read-only disk, or another connection's lock. In those a failed change
 * must be reported and the old value must still be readable.
 */
#include "app/commands/prefs_command.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "support/small_disk.h"

namespace pq::app {
namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

class PrefsCommandTest : public ::testing::Test {
 protected:
  // Runs one command on the test's own folder and gathers its code and both streams.
  Result Run(const std::vector<std::string>& args) const {
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunPrefsCommand(scratch_.Path(), args, out, err);
    return {code, out.str(), err.str()};
  }

  // GoogleTest builds a new fixture for each test, so every test begins without a store.
  testing_support::ScratchDir scratch_;
};

TEST_F(PrefsCommandTest, SetGetListDeleteRoundTrip) {
  // Without an option the text decides the type: "120" becomes an int, while the point in "0.5"
  // and the exponent in "-2e3" make floats.
  EXPECT_EQ(Run({"set", "Volume", "0.5"}).code, kPrefsOk);
  EXPECT_EQ(Run({"set", "Coins", "120"}).code, kPrefsOk);
  EXPECT_EQ(Run({"set", "Depth", "-2e3"}).code, kPrefsOk);
  // The option forces a float where "3" alone would read as an int. The next line shows that an
  // option may also follow the key, and that a leading plus is accepted.
  EXPECT_EQ(Run({"set", "--float", "Speed", "3"}).code, kPrefsOk);
  EXPECT_EQ(Run({"set", "Lives", "--int", "+4"}).code, kPrefsOk);

  const Result got = Run({"get", "Coins"});
  EXPECT_EQ(got.code, kPrefsOk);
  EXPECT_EQ(got.out, "120\n");
  EXPECT_EQ(Run({"get", "Volume"}).out, "0.5\n");

  const Result listed = Run({"list"});
  EXPECT_EQ(listed.code, kPrefsOk);
  // Rows come out ordered by key, not in the order they were set: Volume went in first and is
  // listed last.
  EXPECT_EQ(listed.out,
            "Coins\tint\t120\n"
            "Depth\tfloat\t-2000\n"
            "Lives\tint\t4\n"
            "Speed\tfloat\t3\n"
            "Volume\tfloat\t0.5\n");
  EXPECT_EQ(listed.err, "");

  EXPECT_EQ(Run({"delete", "Coins"}).code, kPrefsOk);
  // Deleting a key that is already gone succeeds too, and reading it then gives 0 with a success
  // code.
  EXPECT_EQ(Run({"delete", "Coins"}).code, kPrefsOk);
  const Result gone = Run({"get", "Coins"});
  EXPECT_EQ(gone.code, kPrefsOk);
  EXPECT_EQ(gone.out, "0\n");
}

TEST_F(PrefsCommandTest, SharesTheGamesStoreFile) {
  ASSERT_EQ(Run({"set", "Coins", "7"}).code, kPrefsOk);
  Log log;
  // Opens the file through the preferences class itself, so the command and that class must agree
  // on both the path and the format.
  EXPECT_EQ(SqlitePreferences::Open(PreferencesFile(scratch_.Path()), log)->GetInt("Coins"), 7);
}

TEST_F(PrefsCommandTest, BadValuesAreRejectedWithoutChangingTheStore) {
  ASSERT_EQ(Run({"set", "Coins", "5"}).code, kPrefsOk);
  // Besides text that is no number, these cover an integer beyond 32 bits (99999999999 against a
  // limit of 2147483647), a float that overflows, a fraction forced to int, two types at once, and
  // values that are not finite.
  const std::vector<std::vector<std::string>> cases = {
      {"set", "Coins", "abc"},        {"set", "Coins", "1.2.3"},        {"set", "Coins", "99999999999"},
      {"set", "Coins", "12abc"},      {"set", "Coins", ""},             {"set", "Coins", "1e999"},
      {"set", "--int", "Coins", "1.5"}, {"set", "--int", "--float", "Coins", "1"},
      {"set", "--float", "Coins", "nan"}, {"set", "--float", "Coins", "-inf"},
  };
  for (const auto& args : cases) {
    const Result result = Run(args);
    EXPECT_EQ(result.code, kPrefsUsage) << args.back();
    EXPECT_FALSE(result.err.empty()) << args.back();
  }
  // The 5 stored before the loop must outlast all the rejected sets.
  EXPECT_EQ(Run({"get", "Coins"}).out, "5\n");
}

TEST_F(PrefsCommandTest, MalformedCommandsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list", "extra"},
      {"get"},
      {"get", "a", "b"},
      {"set", "Coins"},
      {"set", "Coins", "1", "2"},
      {"set", "--hex", "Coins", "1"},
      {"delete"},
  };
  for (const auto& args : cases) {
    const Result result = Run(args);
    // The empty command has no first word, and calling front() on an empty vector is undefined, so
    // it gets a label of its own.
    EXPECT_EQ(result.code, kPrefsUsage) << (args.empty() ? "(none)" : args.front());
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(result.out, "");
  }
  // Rejected before the store is touched.
  EXPECT_FALSE(std::filesystem::exists(PreferencesFile(scratch_.Path())));
}

TEST_F(PrefsCommandTest, KeyMayLookLikeAnOptionAfterDoubleDash) {
  // The double dash ends the options for set, so "--weird" is taken as the key. The get below
  // needs no such mark.
  ASSERT_EQ(Run({"set", "--", "--weird", "1"}).code, kPrefsOk);
  EXPECT_EQ(Run({"get", "--weird"}).out, "1\n");
}

TEST_F(PrefsCommandTest, UnwritableStoreFailsWrites) {
  // A regular file passed as the folder: no store can be created beneath it.
  const auto blocker = scratch_.Path() / "file";
  { std::ofstream(blocker) << "x"; }
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunPrefsCommand(blocker, {"set", "Coins", "1"}, out, err), kPrefsStoreFailed);
  EXPECT_FALSE(err.str().empty());
}

TEST_F(PrefsCommandTest, ChangesOnAFullDiskOrAReadOnlyFolderFailAndKeepTheStore) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
    test::SmallDisk disk("pq_prefs_command_disk", 1024);
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
    std::ostringstream out, err;
    // The first value must be stored while the disk still accepts writes; it is what the failed
    // changes below must not disturb.
    ASSERT_EQ(RunPrefsCommand(disk.folder(), {"set", "TotalCash", "500"}, out, err), kPrefsOk) << err.str();
    if (readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      disk.Fill();
    }
    // Deleting has to write to the store as well, so it must fail just as setting does.
    for (const std::vector<std::string>& change : {std::vector<std::string>{"set", "TotalCash", "9"},
                                                    std::vector<std::string>{"delete", "TotalCash"}}) {
      SCOPED_TRACE(change[0]);
      std::ostringstream o, e;
      EXPECT_EQ(RunPrefsCommand(disk.folder(), change, o, e), kPrefsStoreFailed) << o.str();
      EXPECT_FALSE(e.str().empty());
    }
    std::ostringstream o, e;
    // Reading needs no room and no right to write, so the old value still comes back.
    EXPECT_EQ(RunPrefsCommand(disk.folder(), {"get", "TotalCash"}, o, e), kPrefsOk) << e.str();
    EXPECT_EQ(o.str(), "500\n");
  }
}

TEST_F(PrefsCommandTest, AStoreLockedByAnotherProgramFailsTheChangeAndSaysSo) {
  ASSERT_EQ(Run({"set", "Coins", "5"}).code, kPrefsOk);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(PreferencesFile(scratch_.Path()).c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write, so the
  // command's change is certain to meet it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Result r = Run({"set", "Coins", "9"});  // waits out the busy timeout once
  // The lock is released before any check runs, so the final get reads a free store.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_EQ(r.code, kPrefsStoreFailed);
  EXPECT_NE(r.err.find("Coins was not changed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(Run({"get", "Coins"}).out, "5\n") << "nothing landed later behind the command's back";
}

}  // namespace
}  // namespace pq::app
