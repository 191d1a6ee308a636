#pragma once
// One number for the state of a run, printed at its end, so a replay can show it reproduced the
// recording exactly.
//
// The hash is 64-bit FNV-1a over, in this order:
//   1. the frame count and the game time (the double's bytes);
//   2. every scene object depth first from the roots in scene order, parents before children:
//      its name, tag, layer, own active flag, world position, world rotation and local scale (the
//      floats' bytes), then each of its components in order: the type name, the enabled flag and
//      every registered field as its file text (so health, cash counts, timers and flags count);
//   3. every preference (key, type, value) in key order: the balance "TotalCash" and progress.
// Strings are hashed with their length first, so no two different sequences run together. The
// value depends on nothing but that state: not on addresses, the clock or the machine.

#include <cstdint>
#include <string>

#include "platform/engine.h"

namespace pq::app {

uint64_t HashState(Engine& engine);
// 16 lower-case hex digits.
std::string FormatHash(uint64_t hash);

}  // namespace pq::app
