#include "app/play_bot.h"

#include <cmath>
#include <limits>

#include "core/character.h"
#include "core/game_manager.h"
#include "economy/atm.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"

namespace pq::app {

namespace {

// Places in front of and inside the block's buildings, visited in turn when there is nothing better
// to do. The bank comes first: through its glass front, into the hall and on into the vault, whose
// door is in the way until it has been shot open.
constexpr Vec3 kTour[] = {{14, 0, 2},   {14, 0, 7.5f}, {14, 0, 12.5f}, {14, 0, 7.5f}, {8, 0, 3},
                          {-8, 0, -2},  {16, 0, -11}, {12, 0, -6},    {-4, 0, 19},  {-18, 0, 14},
                          {-4, 0, -14}, {4, 0, 16},   {0, 0, 0}};

constexpr int kCarryBeforeDeposit = 5;
constexpr float kStuckMetres = 0.4f;     // less progress than this ...
constexpr double kStuckSeconds = 1.5;    // ... over this long is being stuck
constexpr double kGiveUpSeconds = 20;    // a goal not reached by then is dropped

float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

float PlayBot::Uniform() {
  // xorshift64*: small, fast and the same everywhere.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1ull << 24);
}

PlayBot::Goal PlayBot::Choose(Engine& engine, Vec3 from) {
  Scene& scene = engine.scene();
  int carried = 0;
  scene.ForEach<Stacking>([&](Stacking& s) { carried = std::max(carried, int(s.Stack.size())); });

  Goal best;
  float bestDistance = std::numeric_limits<float>::max();
  const auto consider = [&](Vec3 p, float reach) {
    const float d = Flat(p, from);
    if (d < bestDistance) best = {p, reach, true}, bestDistance = d;
  };
  if (carried < Stacking::kMaxNotes) {
    scene.ForEach<CashObj>([&](CashObj& note) {
      // Notes that glide to a stack or a machine, or ride on one, are not there to be taken.
      if (!note.IsLive() || note.IsCollecting || note.node().parent()) return;
      const Vec3 p = note.node().position();
      if (p.y > -1 && p.y < 2) consider(p, 0.6f);
    });
  }
  if (carried >= kCarryBeforeDeposit || (carried > 0 && !best.valid)) {
    best = {};
    bestDistance = std::numeric_limits<float>::max();
    scene.ForEach<Atm>([&](Atm& atm) { consider(atm.node().position() + atm.node().forward() * 1.2f, 0.7f); });
  }
  if (best.valid) return best;
  const Vec3 stop = kTour[size_t(tourStop_) % std::size(kTour)];
  tourStop_ = (tourStop_ + 1) % int(std::size(kTour));
  return {stop, 1.5f, true};
}

RawInput PlayBot::Next(Engine& engine) {
  RawInput out;
  GameManager* hub = GameManager::Find(engine.scene());
  Character* player = hub ? hub->TheP.get() : nullptr;
  if (!player) return out;
  const double now = engine.time().gameTime;
  const Vec3 at = player->node().position();

  if (!goal_.valid || Flat(goal_.point, at) < goal_.reach || now - goalSince_ > kGiveUpSeconds) {
    goal_ = Choose(engine, at);
    goalSince_ = now;
  }
  if (now >= checkAt_) {
    // Walking into a wall: sidestep for a moment, then head for the goal again.
    if (Flat(checkFrom_, at) < kStuckMetres && now > kStuckSeconds && detourUntil_ < now) {
      const float a = Uniform() * 6.2831853f;
      detour_ = {std::cos(a), std::sin(a)};
      detourUntil_ = now + 0.8;
      if (Uniform() < 0.3f) goal_.valid = false;
    }
    checkFrom_ = at;
    checkAt_ = now + kStuckSeconds;
  }

  Vec2 stick(goal_.point.x - at.x, goal_.point.z - at.z);
  if (now < detourUntil_) stick = detour_;
  if (glm::length(stick) > 1e-3f) stick = glm::normalize(stick);
  out.gamepadLeftX = stick.x;
  out.gamepadLeftY = stick.y;

  if (now >= nextBurst_) {
    burstUntil_ = now + 0.3 + 0.4 * Uniform();
    nextBurst_ = now + 1.5 + 2.5 * Uniform();
  }
  if (now < burstUntil_) out.keys.set(size_t(Key::Space));
  return out;
}

}  // namespace pq::app
