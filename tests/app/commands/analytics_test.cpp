// The analytics event log: the deaths the hub reports land in the data folder one line each, the
// command reads them back, and a log that does not read is set aside without stopping the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/commands/analytics_command.h"
#include "app/run/game_store.h"
#include "support/scratch_dir.h"
#include "platform/services/analytics.h"
#include "platform/services/log.h"
#include "monetization/game_analytics_man.h"
#include "support/game_world.h"
#include "support/small_disk.h"

namespace pq::app {
namespace {

// What one run of the command left behind: its exit code and everything it wrote to its two
// streams, so a test can check each apart.
struct Result {
  int code;
  std::string out, err;
};

// Runs the command inside the test process with string streams in place of the console. The code
// is taken in its own statement first, so both streams are complete when they are copied into the
// Result.
Result Command(const std::filesystem::path& dir, std::vector<std::string> words) {
  std::ostringstream out, err;
  const int code = RunAnalyticsCommand(dir, words, out, err);
  return {code, out.str(), err.str()};
}

// Counts the regular files directly in the folder; subfolders are neither counted nor entered. The
// tests compare this number before and after a step to see whether a file was added or moved
// aside.
int FilesIn(const std::filesystem::path& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(Analytics, DeathsAreFailedProgressionEventsInTheLogAndTheCommandReadsThemBack) {
  testing_support::ScratchDir dir;
  // The folder is declared before the world, so it is destroyed after it and the log's place
  // exists for as long as the world may write there.
  test::GameWorld w([&](test::GameWorld& g) { g.engine().analytics().SetLogFile(AnalyticsLogFile(dir.Path()), g.engine().log()); });
  for (int death = 0; death < 2; ++death) {
    // The loss is far beyond the player's 100 health. Stepping until IsDead clears means the
    // second round hits a living player again, so two rounds give two separate deaths.
    w.playerHealth().ChangeHealth(-1000, {});
    while (w.player().IsDead) w.Step();
    w.Advance(0.5);
  }
  const EventLogRead read = ReadEventLog(AnalyticsLogFile(dir.Path()));
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.events.size(), 2u);
  for (const LoggedEvent& e : read.events) {
    EXPECT_EQ(e.status, "fail");
    EXPECT_EQ(e.name, "Wasted");
    // Both deaths happen in one run of the game and so carry one session id, which is why the
    // summary below counts one session for two events.
    EXPECT_EQ(e.session, w.engine().analytics().session());
    // The date takes 10 characters, the T 1, the time 8 and the Z 1, which makes 20.
    EXPECT_EQ(e.time.size(), 20u) << e.time;  // 2026-12-23T20:16:52Z
  }

  const Result list = Command(dir.Path(), {"list"});
  EXPECT_EQ(list.code, kAnalyticsOk);
  // Each event keeps its own wall-clock time: the two deaths may fall either side of a second.
  std::string lines;
  for (const LoggedEvent& e : read.events) lines += e.time + "\t" + e.session + "\tfail\tWasted\n";
  EXPECT_EQ(list.out, lines);
  const Result summary = Command(dir.Path(), {"summary"});
  // Events with the same status and name fold into a single row that ends with their count.
  EXPECT_EQ(summary.out, "events 2\nsessions 1\nfail\tWasted\t2\n");
}

TEST(Analytics, TheSummaryCountsSessionsAndKindsAndOlderLinesStillRead) {
  testing_support::ScratchDir dir;
  // The first line has neither time nor session. It still counts as an event, and its absent
  // session counts beside "a" and "b", giving 3 sessions; Busted appears twice and Wasted once.
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // command reads it.
  std::ofstream(AnalyticsLogFile(dir.Path())) << R"({"event":"progression","status":"fail","name":"Busted"})" "\n"
                                              << R"({"time":"t","session":"a","status":"fail","name":"Wasted"})" "\n"
                                              << R"({"time":"t","session":"b","status":"fail","name":"Busted"})" "\n";
  const Result summary = Command(dir.Path(), {"summary"});
  EXPECT_EQ(summary.code, kAnalyticsOk) << summary.err;
  EXPECT_EQ(summary.out, "events 3\nsessions 3\nfail\tBusted\t2\nfail\tWasted\t1\n");
  // A folder that does not exist lists as an empty log and prints no events.
  EXPECT_EQ(Command(dir.Path() / "nothing-here", {"list"}).out, "");
  EXPECT_EQ(Command(dir.Path(), {"count"}).code, kAnalyticsUsage);
  EXPECT_EQ(Command(dir.Path(), {}).code, kAnalyticsUsage);
}

TEST(Analytics, AnUnreadableLogIsSetAsideWithOneMessageAndANewOneStarts) {
  // The bytes of a log and the problem that reading them must report. In the first case a good
  // line precedes the broken one, and the log as a whole is still refused, by the number of the
  // bad line.
  struct Case {
    const char* content;
    const char* problem;
  };
  // Broken lines that end in a newline: not the tail of an append cut short (see below).
  for (auto [content, problem] : {Case{"{\"status\":\"fail\",\"name\":\"Wasted\"}\n{\"status\":\"fa\n", "line 2: not a JSON object"},
                                  Case{"[1,2]\n", "line 1: not a JSON object"},
                                  Case{"{\"status\":\"fail\"}\n", "line 1: no text \"name\""},
                                  Case{"{\"status\":\"lost\",\"name\":\"Wasted\"}\n", "line 1: unknown status \"lost\""},
                                  Case{"\x01\xff garbage\n", "line 1: not a JSON object"}}) {
    SCOPED_TRACE(problem);
    testing_support::ScratchDir dir;
    const std::filesystem::path file = AnalyticsLogFile(dir.Path());
    // Binary mode keeps the bytes exactly as given, which the comparison at the end of the loop
    // relies on.
    std::ofstream(file, std::ios::binary) << content;

    const Result listed = Command(dir.Path(), {"list"});
    EXPECT_EQ(listed.code, kAnalyticsUsage);
    EXPECT_EQ(listed.err, file.string() + ": " + problem + " (the game sets it aside when it next starts)\n");
    EXPECT_EQ(FilesIn(dir.Path()), 1);  // the command only reads

    Log log;
    AnalyticsService service;
    // Naming the log file is what sets the old one aside: the warning is there before any event is
    // reported.
    service.SetLogFile(file, log);
    EXPECT_EQ(log.WarningCount(), 1);
    EXPECT_NE(log.Lines().back().text.find(problem), std::string::npos) << log.Lines().back().text;
    EXPECT_EQ(FilesIn(dir.Path()), 1);  // moved aside, kept
    service.Progression(ProgressionStatus::Fail, "Busted");
    // The new log appears with its first event, beside the old one under its other name.
    EXPECT_EQ(FilesIn(dir.Path()), 2);
    const EventLogRead fresh = ReadEventLog(file);
    EXPECT_EQ(fresh.problem, "");
    ASSERT_EQ(fresh.events.size(), 1u);
    EXPECT_EQ(fresh.events[0].name, "Busted");
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      // Skips the new log, which leaves the one that was set aside.
      if (e.path() == file) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream kept;
      kept << in.rdbuf();
      EXPECT_EQ(kept.str(), content);  // nothing of the old log is lost
    }
  }
}

TEST(Analytics, ATornLastLineIsDroppedWithOneWarningAndTheGoodLinesStayInPlace) {
  testing_support::ScratchDir dir;
  const std::filesystem::path file = AnalyticsLogFile(dir.Path());
  const std::string good = "{\"status\":\"fail\",\"name\":\"Wasted\"}\n{\"status\":\"fail\",\"name\":\"Busted\"}\n";
  // The third line stops in the middle of a key and has no newline, as an append cut short would
  // leave it. That missing newline separates this case from the broken lines above, which condemn
  // the whole log.
  std::ofstream(file, std::ios::binary) << good << "{\"status\":\"fail\",\"na";

  const Result summary = Command(dir.Path(), {"summary"});
  EXPECT_EQ(summary.code, kAnalyticsOk) << summary.err;
  EXPECT_NE(summary.out.find("events 2\n"), std::string::npos) << summary.out;
  EXPECT_EQ(std::count(summary.err.begin(), summary.err.end(), '\n'), 1) << summary.err;
  EXPECT_NE(summary.err.find("line 3"), std::string::npos) << summary.err;

  Log log;
  AnalyticsService service;
  service.SetLogFile(file, log);
  EXPECT_EQ(log.WarningCount(), 1);
  EXPECT_EQ(FilesIn(dir.Path()), 1) << "nothing moved aside";
  service.Progression(ProgressionStatus::Fail, "Wasted");
  const EventLogRead read = ReadEventLog(file);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.tornLine, "");
  ASSERT_EQ(read.events.size(), 3u);
  EXPECT_EQ(read.events[1].name, "Busted");
  // The last event comes from this service, so it sits after the old lines and bears this
  // session's id.
  EXPECT_EQ(read.events[2].session, service.session());
}

TEST(Analytics, ALogThatCannotBeWrittenIsReportedOnceAndLeftWhole) {
  testing_support::ScratchDir dir;
  // A folder where the log should be: not a log at all.
  std::filesystem::create_directories(AnalyticsLogFile(dir.Path()));
  Log log;
  AnalyticsService service;
  service.SetLogFile(AnalyticsLogFile(dir.Path()), log);
  service.Progression(ProgressionStatus::Fail, "Wasted");
  service.Progression(ProgressionStatus::Fail, "Busted");
  // One warning covers the opening and both failed events together.
  EXPECT_EQ(log.WarningCount(), 1);
  EXPECT_EQ(service.events().size(), 2u) << "the game still counts them";

  // A disk that fills up: the append that does not fit leaves nothing of itself.
  test::SmallDisk disk("pq_analytics_full", 64);
  // Skipping here marks the whole test as skipped, though the checks above have already run.
  if (!disk.ok()) GTEST_SKIP() << "no right to mount a small disk here";
  const std::filesystem::path file = AnalyticsLogFile(disk.folder());
  Log fullLog;
  AnalyticsService full;
  full.SetLogFile(file, fullLog);
  // One event goes in while there is room, so the log exists and has a size to compare with later.
  full.Progression(ProgressionStatus::Fail, "Wasted");
  const auto before = std::filesystem::file_size(file);
  disk.Fill();
  // The names alone come to 10,000 bytes. A few events may still fit in space the file already
  // holds, so the checks below accept a range instead of an exact count.
  for (int i = 0; i < 50; ++i) full.Progression(ProgressionStatus::Fail, std::string(200, 'x'));
  EXPECT_EQ(fullLog.WarningCount(), 1);
  const EventLogRead read = ReadEventLog(file);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.tornLine, "");
  EXPECT_GE(read.events.size(), 1u);
  // One event before the disk filled and 50 after it make 51 attempts, so fewer than 51 in the log
  // proves that at least one append failed.
  EXPECT_LT(read.events.size(), 51u) << "the disk was full";
  EXPECT_GE(std::filesystem::file_size(file), before);
}

}  // namespace
}  // namespace pq::app
