/*
 * Checks what a Log keeps, counts and echoes. Each test writes to a Log of its own, so no lines
 * carry over. Echo tests capture stderr around the calls, and echoing must never change what is
 * kept.
 */
#include "platform/services/log.h"

#include <gtest/gtest.h>

#include <string>

namespace pq {
namespace {

TEST(LogTest, KeepsLinesInOrderWithTheirLevel) {
  Log log;
  log.Info("Refresh");
  log.Warn("a store file was moved aside");
  log.Info("Screenshot");

  const std::vector<LogLine> expected = {
      {LogLevel::Info, "Refresh"},
      {LogLevel::Warn, "a store file was moved aside"},
      {LogLevel::Info, "Screenshot"},
  };
  EXPECT_EQ(log.Lines(), expected);
}

// Three matches: two at info level and one warning. The longer RefreshAll and the shorter Refres
// show that neither prefixes nor partial matches count.
TEST(LogTest, CountMatchesWholeTextAtAnyLevel) {
  Log log;
  log.Info("Refresh");
  log.Info("Refresh");
  log.Warn("Refresh");
  log.Info("RefreshAll");
  log.Info("Refres");

  EXPECT_EQ(log.Count("Refresh"), 3);
  EXPECT_EQ(log.Count("RefreshAll"), 1);
  EXPECT_EQ(log.Count("ShowBanner"), 0);
}

TEST(LogTest, ClearForgetsEverything) {
  Log log;
  log.Info("Refresh");
  log.Warn("moved aside");
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(log.Count("Refresh"), 0);
}

// Writes enough to pass the limit several times. Each line is its own number, so the text shows
// which ones were dropped.
TEST(LogTest, StaysBoundedAndKeepsTheNewestLines) {
  Log log;
  const std::size_t total = Log::kMaxLines * 3 + 7;
  for (std::size_t i = 0; i < total; ++i) {
    log.Info(std::to_string(i));
  }
  const auto& lines = log.Lines();
  ASSERT_LE(lines.size(), Log::kMaxLines);
  // Trimming may take up to kTrimLines at once, so the size lies in a band rather than at the
  // limit.
  ASSERT_GE(lines.size(), Log::kMaxLines - Log::kTrimLines);
  EXPECT_EQ(lines.back().text, std::to_string(total - 1));
  // What is kept is a contiguous run ending at the newest line.
  EXPECT_EQ(lines.front().text, std::to_string(total - lines.size()));
}

TEST(LogTest, EchoesToStderrOnlyWhenAskedTo) {
  Log log;
  testing::internal::CaptureStderr();
  log.Info("Refresh");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  log.SetEcho(true);
  testing::internal::CaptureStderr();
  log.Info("ShowBanner");
  log.Warn("store moved aside");
  const std::string echoed = testing::internal::GetCapturedStderr();
  EXPECT_NE(echoed.find("ShowBanner\n"), std::string::npos);
  EXPECT_NE(echoed.find("store moved aside\n"), std::string::npos);
  EXPECT_LT(echoed.find("ShowBanner"), echoed.find("store moved aside"));
  // Echo does not replace keeping the line.
  EXPECT_EQ(log.Lines().size(), 3u);
}

// The level filters only the echo; the info line is still stored and counted.
TEST(LogTest, EchoAtWarningLevelLeavesInfoLinesOut) {
  Log log;
  log.SetEcho(true, LogLevel::Warn);
  testing::internal::CaptureStderr();
  log.Info("Refresh");
  log.Warn("store moved aside");
  const std::string echoed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(echoed.find("Refresh"), std::string::npos);
  EXPECT_NE(echoed.find("store moved aside\n"), std::string::npos);
  EXPECT_EQ(log.Count("Refresh"), 1);  // kept all the same
}

}  // namespace
}  // namespace pq
