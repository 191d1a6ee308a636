#include "app/play_bot.h"

#include <cmath>
#include <limits>

#include "core/character.h"
#include "core/game_manager.h"
#include "economy/atm.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "platform/view/ui.h"

namespace pq::app {

namespace {

// Places in front of and inside the block's buildings, visited in turn when there is nothing better
// to do. The bank comes first: through its glass front, into the hall and on into the vault, whose
// door is in the way until it has been shot open.
constexpr Vec3 kTour[] = {{14, 0, 2},   {14, 0, 7.5f}, {14, 0, 12.5f}, {14, 0, 7.5f}, {8, 0, 3},
                          {-8, 0, -2},  {16, 0, -11}, {12, 0, -6},    {-4, 0, 19},  {-18, 0, 14},
                          {-4, 0, -14}, {4, 0, 16},   {0, 0, 0}};

constexpr int kCarryBeforeDeposit = 5;
constexpr float kHuntRange = 6;           // metres: close enough to a cop to open fire
constexpr float kCopShy = 9;              // metres: no idle bursts with a cop this close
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

bool PlayBot::NearestCop(Engine& engine, Vec3 from, Vec3& at) const {
  float best = std::numeric_limits<float>::max();
  engine.scene().ForEach<Character>([&](Character& c) {
    if (c.characterType != Character::CharacterType::Cop || c.IsDead) return;
    const float d = Flat(c.node().position(), from);
    if (d < best) best = d, at = c.node().position();
  });
  return best < std::numeric_limits<float>::max();
}

std::vector<PointerEvent> PlayBot::Pointers(Engine& engine, Vec2 screen) {
  std::vector<PointerEvent> out;
  const HudLayout layout(screen);
  const UiButton* pay = nullptr;
  engine.scene().ForEach<UiButton>([&](UiButton& b) {
    const UiText* label = b.GetComponent<UiText>();
    if (label && label->text == "PAY" && b.IsVisibleOnScreen()) pay = &b;
  });
  // Pressed in one frame and let go at the same spot in the next: a click.
  if (payHeld_) {
    out.push_back({PointerPhase::Up, kMousePointer, payAt_});
    payHeld_ = false;
  } else if (pay) {
    payAt_ = layout.Place(*pay).center;
    out.push_back({PointerPhase::Down, kMousePointer, payAt_});
    payHeld_ = true;
  }
  return out;
}

RawInput PlayBot::Next(Engine& engine) {
  RawInput out;
  GameManager* hub = GameManager::Find(engine.scene());
  Character* player = hub ? hub->TheP.get() : nullptr;
  if (!player) return out;
  const double now = engine.time().gameTime;
  const Vec3 at = player->node().position();

  // A hunt: walk up to the nearest cop and shoot until the police have had enough of it.
  if (!hunting_ && now >= nextHunt_ && !player->IsDead) hunting_ = true;
  if (hunting_ && player->IsDead) {
    hunting_ = false;
    nextHunt_ = now + kHuntEvery;
  }
  Vec3 cop{0};
  const bool huntOn = hunting_ && NearestCop(engine, at, cop);
  if (huntOn) {
    goal_ = {cop, 2.5f, true};
    goalSince_ = now;
  } else if (!goal_.valid || Flat(goal_.point, at) < goal_.reach || now - goalSince_ > kGiveUpSeconds) {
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
  if (huntOn && Flat(cop, at) < goal_.reach) stick = Vec2(0);  // close enough: stand and fight
  if (now < detourUntil_) stick = detour_;
  if (glm::length(stick) > 1e-3f) stick = glm::normalize(stick);
  out.gamepadLeftX = stick.x;
  out.gamepadLeftY = stick.y;

  if (now >= nextBurst_) {
    burstUntil_ = now + 0.3 + 0.4 * Uniform();
    nextBurst_ = now + 1.5 + 2.5 * Uniform();
  }
  // Out of a hunt it holds its fire near cops, or every stray shot would start one.
  Vec3 nearCop{0};
  const bool copClose = NearestCop(engine, at, nearCop) && Flat(nearCop, at) < kCopShy;
  if ((now < burstUntil_ && !copClose) || (huntOn && Flat(cop, at) < kHuntRange)) out.keys.set(size_t(Key::Space));
  return out;
}

}  // namespace pq::app
