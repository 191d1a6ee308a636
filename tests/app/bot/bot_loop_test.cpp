// Ten minutes of the play bot in the city, in-process and pressing the HUD as a player would: it
// goes round the whole loop, and the money stays accounted for all the way.

#include <gtest/gtest.h>

#include <string>

#include "app/run/run_driver.h"
#include "app/run/run_report.h"
#include "support/game_world.h"
#include "support/money_ledger_check.h"

namespace pq::test {
namespace {

TEST(BotLoop, TenMinutesInTheCityReachEveryStepAndKeepTheMoneyAccountedFor) {
  GameWorld w(GameWorld::kCityScene, [](GameWorld&) {});
  app::RunDriver player(w.engine(), w.input(), 1);
  constexpr double kEvery = 30;  // seconds of game time between two looks at the ledger
  double nextCheck = kEvery;
  bool stepsSeen[app::PlayBot::kSteps] = {};
  while (w.time().gameTime < 10 * 60) {
    player.Step();
    stepsSeen[size_t(player.bot()->step())] = true;
    if (w.time().gameTime >= nextCheck) {
      if (!testing::Test::HasFailure()) ExpectMoneyAccountedFor(w.scene(), "after " + std::to_string(int(nextCheck)) + " s");
      nextCheck += kEvery;
    }
  }
  ExpectMoneyAccountedFor(w.scene(), "at the end");
  for (int s = 0; s < app::PlayBot::kSteps; ++s)
    EXPECT_TRUE(stepsSeen[s]) << "the bot never took up " << app::PlayBot::StepName(app::PlayBot::Step(s));
  const app::RunSnapshot end = app::TakeSnapshot(w.engine());
  for (const LoopStep step : {LoopStep::VaultOpened, LoopStep::Deposit, LoopStep::BridgePaid, LoopStep::BillPaid,
                              LoopStep::AdvertWatched})
    EXPECT_GE(end.loop[step], 1) << LoopStepKey(step);
  EXPECT_GE(end.busted, 1);
  EXPECT_GE(end.wasted, 1);
  EXPECT_EQ(end.missingReferences, 0);
  EXPECT_EQ(end.warnings, 0);
  EXPECT_EQ(end.failedCalls, 0);
  EXPECT_LE(player.bot()->longestStand(), 10);  // never stuck on one spot with a step to do
}

}  // namespace
}  // namespace pq::test
