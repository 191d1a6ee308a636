// The live status line on a terminal: one row, whatever the width, with a save warning kept whole.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/run/run_report.h"
#include "core/health.h"
#include "platform/view/ui.h"
#include "support/game_world.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

struct FitCase {
  const char* what;
  std::string line;
  std::string notice;
  int columns;
  std::string expected;
};

TEST(StatusLine, FitsOneRowOfTheTerminalAndKeepsTheNoticeWhole) {
  const FitCase cases[] = {
      {"fits as it is", "t 1.0 s | balance 10", " | saved?", 80, "t 1.0 s | balance 10 | saved?"},
      {"a terminal that gives no width gets it all", "t 1.0 s | balance 10", "", 0, "t 1.0 s | balance 10"},
      {"cut one short of the width", "t 1.0 s | balance 10", "", 11, "t 1.0 s | "},
      {"the notice stays whole, the line gives way", "t 1.0 s | balance 10", " | not saved", 20, "t 1.0 s | not saved"},
      {"a notice wider than the row is all that shows", "t 1.0 s", " | progress not saved", 11, " | progres"},
      {"characters, not bytes: é is one and is never split", "é€é€é€é€", "", 5, "é€é€"},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app::FitStatusLine(c.line, c.notice, c.columns), c.expected);
  }
}

// A fall into the sea takes far more than the player has: what the HUD, the status line and the
// summary read stops at 0.
TEST(StatusLine, ThePlayersHealthReadsZeroNotBelowAfterAHeavyBlow) {
  GameWorld w;
  w.Step();
  w.playerHealth().ChangeHealth(-1035, {});
  EXPECT_EQ(w.playerHealth()._Health, -935);
  w.Step();
  EXPECT_EQ(w.hub().healthMan->healthText->text, "0/100");
  const app::RunSnapshot s = app::TakeSnapshot(w.engine());
  EXPECT_EQ(s.playerHealth, 0);
  EXPECT_EQ(s.playerFullHealth, 100);
}

// Counts how often the stream is told to hand its bytes on.
class CountingBuffer : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(StatusLine, EveryLineReachesTheFileOrPipeAsItIsPrinted) {
  TestWorld world;
  CountingBuffer buffer;
  std::ostream out(&buffer);
  app::StatusLine status(out, true);
  for (int second = 0; second < 3; ++second) {
    world.Advance(1.0);
    status.Update(world.engine(), 0.1, 0, false);
    const std::string printed = buffer.str();
    EXPECT_EQ(buffer.syncs, second + 1) << printed;
  }
}

}  // namespace
}  // namespace pq::test
