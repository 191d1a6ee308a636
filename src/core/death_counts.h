#pragma once
// The player's deaths as the game itself sees them: each is raised as a typed notification on the
// hub when the player is put back (in the hospital: wasted; in the cells: busted), and one tally on
// the hub listens, so a report asks the game instead of reading the analytics log's words.

#include <cstdint>

namespace pq {

enum class DeathKind : int32_t { Wasted, Busted };

// How often the player has died each way since the scene was loaded.
struct DeathCounts {
  int wasted = 0;
  int busted = 0;

  void Heard(DeathKind kind) { ++(kind == DeathKind::Busted ? busted : wasted); }
};

}  // namespace pq
