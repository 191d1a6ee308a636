#pragma once
// The play bot wired to an engine in-process the way the game's own loop wires it: its presses reach
// the HUD and its devices reach the game only while no full-screen advert covers it. For tests and
// benchmarks that play without the front end, so they meet the bill screens and adverts a player
// meets instead of standing behind the first one.

#include <cstdint>

#include "app/desktop_pointer.h"
#include "app/play_bot.h"
#include "platform/engine.h"
#include "platform/services/input.h"

namespace pq::app {

class BotAtTheControls {
 public:
  // `screen`: the pixels the HUD is laid out for, as a window of that size would have.
  explicit BotAtTheControls(uint64_t seed, Vec2 screen = {1280, 720}) : bot_(seed), screen_(screen) {}

  // Call before each engine.Frame: this frame's presses go to the HUD, its devices into `input`.
  void Drive(Engine& engine, ScriptedInput& input);

  const PlayBot& bot() const { return bot_; }

 private:
  PlayBot bot_;
  PointerRouter router_;
  Vec2 screen_;
};

}  // namespace pq::app
