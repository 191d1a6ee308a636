// Paying for the bridge by standing on its zone, then walking over it to the island.

#include <gtest/gtest.h>

#include "economy/spend_cash.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

TEST(BridgePlay, StandingOnTheZonePaysItAndTheBridgeCarriesThePlayerAcross) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 250); });
  Bridge& bridge = Required(w.Find("Bridge").GetComponent<Bridge>());
  const Vec3 zone = bridge.SpendObj->node().position();
  Character& p = w.player();
  p.controller->SetCollisionEnabled(false);
  p.node().SetPosition(zone + Vec3(0, 0.2f, 0));
  p.controller->SetCollisionEnabled(true);
  w.Advance(3);  // 200 in steps of 10, one every 0.1 s
  EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), 50);
  EXPECT_EQ(w.engine().preferences().GetInt("Bridge0"), 1);
  EXPECT_TRUE(bridge.BridgeObj->activeSelf());
  EXPECT_FALSE(bridge.SpendObj->activeSelf());

  w.input().Press(Key::W);
  w.Advance(4.5);  // 5 m/s over the bridge's 12 m and onto the island
  w.input().Release(Key::W);
  const Vec3 at = p.node().position();
  EXPECT_GT(at.z, 43);
  EXPECT_NEAR(at.y, 0, 0.1f) << "on the island's surface, not in the water";
  EXPECT_FALSE(p.IsDead);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
