// Ten minutes of the play bot in the city, in-process and pressing the HUD as a player would: it
// goes round the whole loop, and the money stays accounted for all the way.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/run/run_driver.h"
#include "app/run/run_report.h"
#include "buildings/building.h"
#include "buildings/glass.h"
#include "buildings/security_door.h"
#include "support/game_world.h"
#include "support/money_ledger_check.h"

namespace pq::test {
namespace {

// What the bot meets at the banks: each time it comes back to one after a while away, whether the
// glass it broke is whole; each time it blows a vault door, whether it gets into the vault.
struct BankWatch {
  struct Bank {
    Bank_Building* bank;
    float refreshBefore = 0;
    bool glassBroken = false;
    double blownAt = -1;  // game time the vault door was blown, while the bot has not yet gone in
  };
  std::vector<Bank> banks;
  int returns = 0, returnsToBrokenGlass = 0;
  int vaultsBlown = 0, vaultsEntered = 0, vaultsLeftAlive = 0;

  explicit BankWatch(Scene& scene) {
    for (Bank_Building* b : scene.FindAll<Bank_Building>()) banks.push_back({b, b->RefreshTimestamp});
  }
  static bool Broken(const Bank_Building& b) {
    for (const Ref<Glass>& g : b.TheGlasses)
      if (g && (g->IsDestroyed || !g->object().activeSelf())) return true;
    return false;
  }
  void AfterFrame(GameWorld& w) {
    const double now = w.time().gameTime;
    Character& player = w.player();
    for (Bank& b : banks) {
      // A refresh: the deadline moved on from one that had run out.
      if (b.bank->RefreshTimestamp != b.refreshBefore && b.refreshBefore < now - w.time().deltaTime && b.glassBroken) {
        ++returns;
        returnsToBrokenGlass += Broken(*b.bank);
      }
      b.refreshBefore = b.bank->RefreshTimestamp;
      b.glassBroken = Broken(*b.bank);
      const bool blown = b.bank->Vault->GetComponent<PhysicsBody>() != nullptr;
      if (blown && b.blownAt < 0) b.blownAt = now, ++vaultsBlown;
      if (!blown) b.blownAt = -1;
      if (b.blownAt < 0 || b.blownAt >= 1e9 || player.IsDead) continue;
      // In the vault: behind the vault wall, seen from the bank.
      const Vec3 inBank = b.bank->node().InverseTransformPoint(player.node().position());
      const Vec3 door = Required(b.bank->Vault->GetComponent<SecurityDoor>()).StartPos;
      if (inBank.z > door.z + 0.8f && std::abs(inBank.x) < 5.5f) {
        ++vaultsEntered;
        b.blownAt = 1e9;  // counted once
      }
    }
  }
  // Vault doors blown in the last `seconds` that the bot has not reached yet: the run ended first.
  int BlownJustBefore(double end, double seconds) const {
    int n = 0;
    for (const Bank& b : banks) n += b.blownAt >= 0 && b.blownAt < 1e9 && b.blownAt > end - seconds;
    return n;
  }
  std::string Pending() const {
    std::string out;
    for (const Bank& b : banks)
      if (b.blownAt >= 0 && b.blownAt < 1e9) out += " blown at " + std::to_string(b.blownAt) + " s;";
    return out;
  }
  void PlayerDied() {
    for (Bank& b : banks)
      if (b.blownAt >= 0 && b.blownAt < 1e9) ++vaultsLeftAlive, b.blownAt = 1e9;
  }
};

TEST(BotLoop, TenMinutesInTheCityReachEveryStepAndKeepTheMoneyAccountedFor) {
  GameWorld w(GameWorld::kCityScene, [](GameWorld&) {});
  app::RunDriver player(w.engine(), w.input(), 1);
  constexpr double kEvery = 30;  // seconds of game time between two looks at the ledger
  double nextCheck = kEvery;
  bool stepsSeen[app::PlayBot::kSteps] = {};
  BankWatch banks(w.scene());
  while (w.time().gameTime < 10 * 60) {
    stepsSeen[size_t(player.bot()->step())] = true;
    const bool wasDead = w.player().IsDead;
    player.Step();
    if (w.player().IsDead && !wasDead) banks.PlayerDied();
    banks.AfterFrame(w);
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
  // Every vault door the bot blew let it in, unless it died or was caught first; every bank whose
  // glass it broke had its glass whole again when the bot came back after a while.
  EXPECT_GE(banks.vaultsBlown, 1);
  EXPECT_EQ(banks.vaultsEntered + banks.vaultsLeftAlive + banks.BlownJustBefore(w.time().gameTime, 20), banks.vaultsBlown)
      << "not entered:" << banks.Pending();
  EXPECT_GT(banks.vaultsEntered, banks.vaultsLeftAlive);
  EXPECT_GE(banks.returns, 1);
  EXPECT_EQ(banks.returnsToBrokenGlass, 0);
  // Nobody and no car was seen being moved, nor moved twice within a second, and no two cars met.
  EXPECT_EQ(end.relocations.inView, 0);
  EXPECT_EQ(end.relocations.withinASecond, 0);
  EXPECT_EQ(end.relocations.vehicleOverlapFrames, 0);
  std::printf("vaults blown %d, entered %d, the bot down first %d; returns to broken glass %d, found whole %d\n",
              banks.vaultsBlown, banks.vaultsEntered, banks.vaultsLeftAlive, banks.returns,
              banks.returns - banks.returnsToBrokenGlass);
  EXPECT_GE(end.wasted, 1);
  EXPECT_EQ(end.missingReferences, 0);
  EXPECT_EQ(end.warnings, 0);
  EXPECT_EQ(end.failedCalls, 0);
  EXPECT_LE(player.bot()->longestStand(), 10);  // never stuck on one spot with a step to do
}

}  // namespace
}  // namespace pq::test
