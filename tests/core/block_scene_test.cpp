// The block scene played for a while: nothing in it may end a hook on a missing reference.

#include <gtest/gtest.h>

#include "platform/view/joystick.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

TEST(BlockScene, WalkingShootingDyingAndRespawningRunsClean) {
  GameWorld w;
  // Walk a square while firing, then fall off the slab into the water and come back.
  const Key walk[] = {Key::W, Key::D, Key::S, Key::A};
  w.input().Press(Key::Space);
  for (Key k : walk) {
    w.input().Press(k);
    w.Advance(1.5);
    w.input().Release(k);
  }
  w.input().Release(Key::Space);
  w.player().node().SetPosition({0, 0.05f, 29.5f});  // at the edge above the water
  w.input().Press(Key::W);
  w.Advance(3);
  w.input().Release(Key::W);
  EXPECT_TRUE(w.player().IsDead);
  w.Advance(8);
  EXPECT_FALSE(w.player().IsDead);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  // The respawn restocks the hospital, which says so; nothing else may be logged.
  for (const LogLine& line : w.engine().log().Lines())
    if (line.text != "Refresh" || line.level != LogLevel::Info) ADD_FAILURE() << line.text;
  EXPECT_GE(w.engine().log().Count("Refresh"), 1);
}

}  // namespace
}  // namespace pq::test
