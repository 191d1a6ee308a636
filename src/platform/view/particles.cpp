#include "platform/view/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pq {

const TypeRegistration<ParticleEffect> kParticleEffectType;

namespace {
constexpr float kGravity = 9.81f;  // m/s²
}  // namespace

void ParticleEffect::OnEnable() {
  if (playOnEnable) Play();
}

void ParticleEffect::Play() {
  if (!IsLive()) return;
  ++playCount_;
  playing_ = true;
  elapsed_ = 0;
  particles_.clear();
  const int count = std::max(burstCount, 0);
  particles_.reserve(size_t(count));
  const Vec3 origin = node().position();
  for (int i = 0; i < count; ++i) particles_.push_back({origin, RandomDirection() * startSpeed, 0, startSize, color});
}

void ParticleEffect::Stop() {
  particles_.clear();
  playing_ = false;
}

Vec3 ParticleEffect::RandomDirection() {
  // Uniform over the cap of the unit sphere within half the spread of the up axis: the height of a
  // uniform point on a sphere is itself uniform.
  const float halfAngle = glm::radians(std::clamp(spread, 0.0f, 360.0f) * 0.5f);
  Random& random = engine().random();
  const float cosTheta = random.Range(Cos(halfAngle), 1.0f);
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const float phi = random.Range(0.0f, 2 * std::numbers::pi_v<float>);
  const Vec3 local(sinTheta * Cos(phi), cosTheta, sinTheta * Sin(phi));
  return node().TransformDirection(local);
}

void ParticleEffect::OnFrame() {
  if (!playing_) return;
  const float dt = time().deltaTime;
  elapsed_ += dt;
  const Vec3 fall(0, -kGravity * gravity * dt, 0);
  for (Particle& p : particles_) {
    p.velocity += fall;
    p.position += p.velocity * dt;
    p.age += dt;
  }
  std::erase_if(particles_, [this](const Particle& p) { return p.age >= lifetime; });
  if (particles_.empty() && elapsed_ >= duration) playing_ = false;
}

// A burst of ten thousand already costs a visible frame; more is a typo in a file, not an effect.
constexpr IntRange kBurstCountRange{0, 10000};

void ParticleEffect::Reflect(TypeBuilder<ParticleEffect>& t) {
  t.Field("playOnEnable", &ParticleEffect::playOnEnable)
      .Field("duration", &ParticleEffect::duration)
      .Field("burstCount", &ParticleEffect::burstCount, kBurstCountRange)
      .Field("startSpeed", &ParticleEffect::startSpeed)
      .Field("startSize", &ParticleEffect::startSize)
      .Field("lifetime", &ParticleEffect::lifetime)
      .Field("gravity", &ParticleEffect::gravity)
      .Field("color", &ParticleEffect::color)
      .Field("spread", &ParticleEffect::spread)
      .Method("Play", &ParticleEffect::Play);
}

}  // namespace pq
