#pragma once
// Short CPU bursts (blood, sparks, dust): every particle leaves the node's position at once, flies
// and falls, and is dropped when its lifetime is over. Front ends draw particles() as billboards.
//
// The simulation runs in the effect's own OnFrame, so a burst moves from the frame after the one
// it started in. Directions come from engine.random(), so a burst draws from the same sequence
// as the game and a replay with the same seed sees the same bursts.

#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

struct Particle {
  Vec3 position{0};  // world, metres
  Vec3 velocity{0};  // world, m/s
  float age = 0;     // seconds of game time since the burst
  float size = 0.1f; // metres across
  Color color;
};

class ParticleEffect : public Component {
 public:
  static constexpr std::string_view kTypeName = "ParticleEffect";
  using Base = Component;

  bool playOnEnable = true;  // starts whenever the effect comes to life (pooled effects rely on it)
  float duration = 1;        // seconds the effect counts as playing, at least as long as its particles
  int burstCount = 20;
  float startSpeed = 3;      // m/s
  float startSize = 0.1f;    // metres
  float lifetime = 0.6f;     // seconds
  float gravity = 1;         // multiples of 9.81 m/s² downwards; 0 floats, negative rises
  Color color;
  // The full angle in degrees of the cone the particles leave in, around the node's up: 0 is a
  // jet, 180 a hemisphere, 360 every direction.
  float spread = 180;

  // Starts the burst over from the node's current position. Ignored while not live.
  void Play();
  // Drops every particle and stops.
  void Stop();
  // From a start until both the duration and the last particle are over.
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }
  const std::vector<Particle>& particles() const { return particles_; }

  // When it comes to life, after OnCreate, and on every later return.
  void OnEnable() override;
  // When it stops being live: nothing of a hidden burst is left to show later.
  void OnDisable() override { Stop(); }
  // Every frame while live: moves, ages and drops particles by the frame's deltaTime.
  void OnFrame() override;

  static void Reflect(TypeBuilder<ParticleEffect>& t);

 private:
  Vec3 RandomDirection();

  std::vector<Particle> particles_;
  float elapsed_ = 0;
  bool playing_ = false;
  int playCount_ = 0;
};

}  // namespace pq
