#pragma once
// A player made of code, for demos and soak runs: it reads the scene and answers with the devices'
// state a person would produce. It walks to loose cash notes, takes what it carries to the nearest
// cash machine, tours the buildings in between and fires in short bursts. Now and then it goes
// after a cop and keeps shooting until the police have it, and it pays its bill when the arrest
// or hospital screen asks. Its choices come from
// its own random numbers, never the engine's, so recording it leaves the game's sequence alone and
// the recording replays without it.

#include <cstdint>
#include <vector>

#include "app/desktop_pointer.h"
#include "platform/engine.h"

namespace pq::app {

class PlayBot {
 public:
  explicit PlayBot(uint64_t seed) : rng_(seed | 1) {}

  // Seconds of game time between the ends of two hunts, and how long before the first.
  static constexpr double kHuntEvery = 40;
  static constexpr double kFirstHunt = 15;

  // This frame's devices. Reads the scene only.
  RawInput Next(Engine& engine);
  // This frame's presses on the HUD, in pixels of a screen of `screen` size: a bill screen's PAY
  // button is pressed and let go again.
  std::vector<PointerEvent> Pointers(Engine& engine, Vec2 screen);

 private:
  struct Goal {
    Vec3 point{0};
    float reach = 1.0f;  // metres: closer than this counts as there
    bool valid = false;
  };
  Goal Choose(Engine& engine, Vec3 from);
  // The nearest living cop, when the bot is out hunting.
  bool NearestCop(Engine& engine, Vec3 from, Vec3& at) const;
  float Uniform();  // [0, 1)

  uint64_t rng_;
  Goal goal_;
  int tourStop_ = 0;
  double goalSince_ = 0;
  double checkAt_ = 0;
  Vec3 checkFrom_{0};
  double detourUntil_ = -1;
  Vec2 detour_{0};
  double nextBurst_ = 2;
  double burstUntil_ = 0;
  double nextHunt_ = kFirstHunt;
  bool hunting_ = false;
  bool payHeld_ = false;
  Vec2 payAt_{0};
};

}  // namespace pq::app
