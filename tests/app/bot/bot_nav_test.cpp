// The play bot's map of the city: where it can walk, and where it cannot.

#include <gtest/gtest.h>

#include "app/bot/bot_nav.h"
#include "app/bot/bot_sight.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// Loads the city and builds the map anew for each test, with the bank entrances as extra points so
// that routes can end exactly on them. The world is declared before the map, so it is built first
// and destroyed last.
class BotMap : public testing::Test {
 protected:
  BotMap() : world_(GameWorld::kCityScene, [](GameWorld&) {}) {
    std::vector<Vec3> extra;
    for (const app::BankSight& b : app::SeeBanks(world_.engine())) extra.push_back(b.entrance);
    nav_.Build(world_.engine(), extra);
  }
  Engine& engine() { return world_.engine(); }
  GameWorld world_;
  app::BotNav nav_;
};

TEST_F(BotMap, StraightWalksStopAtWallsAndAtTheWater) {
  struct Case {
    Vec3 from, to;
    bool clear;
    const char* what;
  };
  const std::vector<app::BankSight> banks = app::SeeBanks(engine());
  ASSERT_FALSE(banks.empty());
  const app::BankSight& bank = banks.front();
  // The bank case takes its points from the loaded scene; the others are fixed positions in the
  // city.
  for (const Case& c : {Case{{5.5f, 0, 8}, {5.5f, 0, -8}, true, "along a pavement, across a road"},
                        Case{bank.entrance, bank.vaultInside, false, "through the bank's glass and vault door"},
                        Case{{0, 0, 44}, {0, 0, 60}, false, "off the slab, over the sea"},
                        Case{{-20, 0, 46}, {-20, 0, 70}, false, "onto a bridge not paid for"}})
    EXPECT_EQ(app::BotNav::Clear(engine(), c.from, c.to), c.clear) << c.what;
}

TEST_F(BotMap, JoinsTheDistrictsOwnPlacesButNotTheOtherDistrictBeforeABridgeIsPaid) {
  ASSERT_GT(nav_.nodeCount(), 100u);
  const std::vector<app::BankSight> banks = app::SeeBanks(engine());
  // With one bank expected within reach, two or more leave at least one across the water to test.
  ASSERT_GE(banks.size(), 2u);
  const Vec3 start = world_.player().node().position();
  int reachable = 0, unreachable = 0;
  for (const app::BankSight& b : banks) {
    const std::vector<Vec3> route = nav_.Route(engine(), start, b.entrance);
    // The downtown bank can be walked to; the harbour's lie across the water.
    (b.entrance.z < 50 ? reachable : unreachable) += !route.empty();
    if (b.entrance.z < 50) {
      ASSERT_FALSE(route.empty());
      EXPECT_EQ(route.back(), b.entrance);
      Vec3 from = start;
      // The route is checked leg by leg, the first leg running from the player's position to the
      // route's first point.
      for (const Vec3& p : route) {
        EXPECT_TRUE(app::BotNav::Clear(engine(), from, p)) << "a leg of the route meets a wall or the water";
        from = p;
      }
    }
  }
  EXPECT_EQ(reachable, 1);
  // Counts routes found to banks at z 50 or beyond, so zero means each of those came back empty.
  EXPECT_EQ(unreachable, 0);
  EXPECT_FALSE(nav_.shores().empty());
  // The direction out is flat: its y goes into world z, and the point tested lies 20 times that
  // vector from the shore.
  for (const app::BotNav::Shore& s : nav_.shores())
    EXPECT_FALSE(app::BotNav::GroundAt(engine(), s.at + Vec3(s.out.x, 0, s.out.y) * 20.0f)) << "no water past a shore";
}

}  // namespace
}  // namespace pq::test
