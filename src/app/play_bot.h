#pragma once
// A player made of code, for demos and soak runs: it reads the scene and answers with the devices'
// state a person would produce. It walks to loose cash notes, takes what it carries to the nearest
// cash machine, tours the buildings in between and fires in short bursts. Its choices come from
// its own random numbers, never the engine's, so recording it leaves the game's sequence alone and
// the recording replays without it.

#include <cstdint>
#include <vector>

#include "platform/engine.h"

namespace pq::app {

class PlayBot {
 public:
  explicit PlayBot(uint64_t seed) : rng_(seed | 1) {}

  // This frame's devices. Reads the scene only.
  RawInput Next(Engine& engine);

 private:
  struct Goal {
    Vec3 point{0};
    float reach = 1.0f;  // metres: closer than this counts as there
    bool valid = false;
  };
  Goal Choose(Engine& engine, Vec3 from);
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
};

}  // namespace pq::app
