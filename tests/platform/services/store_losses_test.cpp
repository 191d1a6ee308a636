// What the preference store says when it cannot write: the real cause, and how much it lost.

#include <sqlite3.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "platform/services/log.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "support/small_disk.h"

namespace pq::test {
namespace {

TEST(StoreLosses, ClosingWithChangesItCouldNotWriteCountsThemAsLost) {
  testing_support::ScratchDir dir;
  const auto file = PreferencesFile(dir.Path());
  Log log;
  const StoreTiming quick{std::chrono::milliseconds(20), std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
  auto store = SqlitePreferences::Open(file, log, quick);
  store->SetInt("Kept", 1);
  store->Flush();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("TheStart", 1);
  store->SetInt("ActiveWorld", 2);
  store->Poll();
  EXPECT_FALSE(store->Close());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(store->LostChanges(), 2u);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().text.find("closed with 2 changes it could not write"), std::string::npos)
      << log.Lines().back().text;
}

TEST(StoreLosses, AStoreThatCannotBeMadeOnAFullDiskSaysSo) {
  SmallDisk disk("pq_store_full", 64);
  if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
  // One page left: room to begin the store's first transaction, none to commit it.
  std::ofstream(disk.folder() / ".fill", std::ios::binary) << std::string(60 << 10, 'x');
  Log log;
  auto store = SqlitePreferences::Open(PreferencesFile(disk.folder()), log);
  ASSERT_FALSE(log.Lines().empty());
  for (const LogLine& line : log.Lines()) {
    EXPECT_EQ(line.text.find("cannot rollback"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("not an error"), std::string::npos) << line.text;
  }
  EXPECT_NE(log.Lines().front().text.find("could not be created: database or disk is full"), std::string::npos)
      << log.Lines().front().text;
}

}  // namespace
}  // namespace pq::test
