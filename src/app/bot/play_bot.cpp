#include "app/bot/play_bot.h"

#include <algorithm>
#include <cmath>

#include "app/bot/bot_sight.h"
#include "core/character.h"
#include "law/wanted_system.h"
#include "core/game_manager.h"
#include "platform/view/ui.h"

namespace pq::app {

namespace {

constexpr float kLegReach = 0.8f;      // metres: closer than this to a point is being there
constexpr float kStuckMetres = 0.4f;   // less progress than this ...
constexpr double kStuckSeconds = 1.5;  // ... over this long is being stuck
constexpr int kStuckReplan = 2;        // stuck this often on one leg: that way is shut, go round
constexpr float kSelfDefence = 7;      // metres: a hunting cop this close is shot at
constexpr float kBreakOutReach = 8;    // metres: a glass door farther away than this is not the way out
constexpr float kOntoLand = 3;         // metres past a bridge's head
constexpr double kMapSettles = 0.5;    // seconds after the ground changed before it is mapped again
constexpr double kAdvertPatience = 12; // seconds an escape may take before the bill is paid instead
// Seconds on one spot with a step to do before that step is given up: stuck where the walk's own
// check cannot see it (closing in on a cop it cannot hit, a hold that takes nothing). Paying or
// depositing on the spot takes a few seconds at most.
constexpr double kStandPatience = 8;

}  // namespace

std::string_view PlayBot::StepName(Step step) {
  constexpr std::string_view names[kSteps] = {"rob", "deposit", "pay bridge", "cross", "fight", "sea"};
  return names[size_t(step)];
}

float PlayBot::Uniform() {
  // xorshift64*: small, fast and the same everywhere.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1ull << 24);
}

void PlayBot::EnsureMap(Engine& engine) {
  const std::vector<BridgeSight> bridges = SeeBridges(engine);
  int open = 0;
  for (const BridgeSight& b : bridges) open += b.open;
  if (mapped_ && open == openBridges_) return;
  // Mapped again a moment after a deck appears, not in the same frame, so that the queries surely
  // see the new deck.
  const double now = engine.time().gameTime;
  if (mapped_ && mapDueAt_ < 0) mapDueAt_ = now + kMapSettles;
  if (mapped_ && now < mapDueAt_) return;
  mapDueAt_ = -1;
  std::vector<Vec3> extra;
  for (const BankSight& b : SeeBanks(engine)) extra.push_back(b.entrance);
  for (const Vec3& p : SeeStreetAtms(engine)) extra.push_back(p);
  for (const BridgeSight& b : bridges) {
    extra.push_back(b.zone);
    // Along the deck, closer together than the longest edge.
    const int pieces = int(std::ceil(HorizontalDistance(b.ends[0], b.ends[1]) / (BotNav::kReach * 0.6f)));
    for (int i = 0; i <= pieces; ++i) extra.push_back(b.ends[0] + (b.ends[1] - b.ends[0]) * (float(i) / float(pieces)));
    // And onto the land at both heads, where the pavements' points are still a way off.
    const Vec3 along = glm::normalize(b.ends[1] - b.ends[0]) * kOntoLand;
    extra.push_back(b.ends[0] - along);
    extra.push_back(b.ends[1] + along);
  }
  nav_.Build(engine, extra);
  // A new map: the step is begun again on it (from where it stands, if it is still on offer).
  if (mapped_ && inside_.empty()) stage_ = -1, legs_.clear();
  mapped_ = true;
  openBridges_ = open;
}

bool PlayBot::WalkTo(Engine& engine, Vec3 at, Vec3 target) {
  legs_.clear();
  Vec3 from = at;
  for (auto it = inside_.rbegin(); it != inside_.rend(); ++it) legs_.push_back(*it), from = *it;
  inside_.clear();
  std::vector<Vec3> route = nav_.Route(engine, from, target);
  if (route.empty()) {
    legs_.clear();
    return false;
  }
  legs_.insert(legs_.end(), route.begin(), route.end());
  legFrom_ = at;
  stuckOnLeg_ = 0;
  return true;
}

void PlayBot::WalkThrough(std::vector<Vec3> points) {
  legs_ = std::move(points);
  stuckOnLeg_ = 0;
}

Vec2 PlayBot::Steer(Vec3 at, double now) {
  while (!legs_.empty() && HorizontalDistance(legs_.front(), at) < kLegReach) {
    legFrom_ = legs_.front();
    legs_.erase(legs_.begin());
    stuckOnLeg_ = 0;
  }
  if (legs_.empty()) return Vec2(0);
  if (now >= checkAt_) {
    if (HorizontalDistance(checkFrom_, at) < kStuckMetres && detourUntil_ < now) {
      // Walking into something: sidestep for a moment, square to the way it wants to go and to a
      // side of its own choosing, backing off a little too (a random way may be the wall itself);
      // on the same leg again, that way is shut.
      Vec2 along(legs_.front().x - at.x, legs_.front().z - at.z);
      along = glm::length(along) > 1e-3f ? glm::normalize(along) : Vec2(1, 0);
      const float side = Uniform() < 0.5f ? -1.0f : 1.0f;
      detour_ = glm::normalize(Vec2(-along.y, along.x) * side - along * 0.5f);
      detourUntil_ = now + 0.8;
      if (++stuckOnLeg_ >= kStuckReplan && inside_.empty()) {
        nav_.Penalise(legFrom_, legs_.front());
        replanAt_ = 0;
        stuckOnLeg_ = 0;
      }
    }
    checkFrom_ = at;
    checkAt_ = now + kStuckSeconds;
  }
  if (now < detourUntil_) return detour_;
  Vec2 stick(legs_.front().x - at.x, legs_.front().z - at.z);
  return glm::length(stick) > 1e-3f ? glm::normalize(stick) : Vec2(0);
}

bool PlayBot::BreakOut(Engine& engine, Vec3 at, RawInput& out) {
  if (lookForWayOut_) {
    lookForWayOut_ = false;
    if (!nav_.Lost(engine, at)) return false;
    float nearest = kBreakOutReach;
    for (const WayOutSight& w : SeeWaysOut(engine, at)) {
      // Only a way out on the bot's own side of the wall: one it can walk up to.
      if (w.open || HorizontalDistance(w.inside, at) >= nearest || !BotNav::Clear(engine, at, w.inside)) continue;
      nearest = HorizontalDistance(w.inside, at);
      wayOut_ = w;
      breakingOut_ = true;
    }
    if (breakingOut_) WalkThrough({wayOut_.inside});
  }
  if (!breakingOut_) return false;
  const double now = engine.time().gameTime;
  Vec2 stick = Steer(at, now);
  if (legs_.empty()) {
    bool open = true;  // gone from sight: nothing in the way any more
    for (const WayOutSight& w : SeeWaysOut(engine, wayOut_.inside))
      if (HorizontalDistance(w.centre, wayOut_.centre) < 0.1f) open = w.open;
    if (open && HorizontalDistance(at, wayOut_.outside) < kLegReach) {
      breakingOut_ = false;
      lookForWayOut_ = true;  // out of a cell, the station's glass front may be next
      stage_ = -1;            // the step is begun again from out here
      return false;
    }
    if (open) {
      WalkThrough({wayOut_.outside});
    } else {
      // Standing back from the door, thumb on the button: the aim finds it.
      stick = Vec2(0);
      if (now >= nextBurst_) burstUntil_ = now + 0.8, nextBurst_ = now + 1.0;
      if (now < burstUntil_) out.keys.set(size_t(Key::Space));
    }
  }
  out.gamepadLeftX = stick.x;
  out.gamepadLeftY = stick.y;
  return true;
}

void PlayBot::WatchStand(Vec3 at, double now, bool busy) {
  if (!busy) {
    standSince_ = -1;
    return;
  }
  if (standSince_ < 0 || HorizontalDistance(at, standAt_) > kStandMetres) {
    standAt_ = at;
    standSince_ = now;
  }
  longestStand_ = std::max(longestStand_, now - standSince_);
}

RawInput PlayBot::Next(Engine& engine) {
  RawInput out;
  Character* player = ThePlayer(engine);
  if (!player) return out;
  const double now = engine.time().gameTime;
  const Vec3 at = player->node().position();
  EnsureMap(engine);
  const bool down = player->IsDead || player->failReason != Character::FailReason::None;
  // Down, or waiting for a step to come on offer: nothing to do, so no stand to count.
  if (down || now < idleUntil_) WatchStand(at, now, false);

  // Dead, or a bill on the screen: hands off the stick until the game is back.
  if (down) {
    if (!wasDown_) Died(player->failReason == Character::FailReason::Arrested);
    wasDown_ = true;
    return out;
  }
  if (wasDown_) {
    wasDown_ = false;
    legs_.clear();
    inside_.clear();
    checkFrom_ = at;
    checkAt_ = now + kStuckSeconds;
    lookForWayOut_ = true;
  }
  if (BreakOut(engine, at, out)) {
    WatchStand(at, now, false);  // shooting its way out of a cell is work on the spot
    return out;
  }
  if (now < idleUntil_) return out;
  if (stage_ < 0) {
    // Begun again where the player stands now; or the next step on offer.
    if (!Begin(engine, step_, at)) Advance(engine, at);
  } else if (now - stepSince_ > Patience(step_)) {
    Advance(engine, at);
  }
  if (stage_ < 0) return out;

  const Want want = Ask(engine, at);
  // Work on the spot (shooting a door in, paying on a zone, feeding a machine) is the step being
  // done; standing is being stuck only while the step wants the bot to walk or to close in.
  WatchStand(at, now, !(want.hold && legs_.empty()));

  Vec2 stick(0);
  if (want.walk) stick = Steer(at, now);
  if (want.hold && legs_.empty()) {
    // On the spot but never quite still: a zone takes payment from a player who moves on it.
    const float a = float(now * 7.0);
    stick = Vec2(goal_.x - at.x, goal_.z - at.z) + 0.3f * Vec2(Cos(a), Sin(a));
    if (glm::length(stick) > 1) stick = glm::normalize(stick);
  }
  if (standSince_ >= 0 && now - standSince_ > kStandPatience && now >= nextStandCheck_) {
    // The next step walks it off the spot (or, with nothing on offer, it waits a moment).
    Advance(engine, at);
    nextStandCheck_ = now + kStandPatience;
  }
  out.gamepadLeftX = stick.x;
  out.gamepadLeftY = stick.y;

  bool fire = want.fire;
  GameManager* hub = GameManager::Find(engine.scene());
  const bool hunted = hub && hub->wantedSystem && hub->wantedSystem->WantedLevel > 0;
  if (hunted && step_ != Step::Sea && step_ != Step::PayBridge) {
    for (const Vec3& cop : SeeCops(engine))
      if (HorizontalDistance(cop, at) < kSelfDefence) fire = true;
  }
  if (fire) {
    // In bursts, as a thumb on the button would.
    if (now >= nextBurst_) {
      burstUntil_ = now + 0.6 + 0.6 * Uniform();
      nextBurst_ = burstUntil_ + 0.1 + 0.2 * Uniform();
    }
    if (now < burstUntil_) out.keys.set(size_t(Key::Space));
  }
  return out;
}

std::vector<PointerEvent> PlayBot::Pointers(Engine& engine, Vec2 screen) {
  std::vector<PointerEvent> out;
  // Pressed in one frame and let go at the same spot in the next: a click.
  if (held_) {
    out.push_back({PointerPhase::Up, kMousePointer, heldAt_});
    held_ = false;
    return out;
  }
  const UiButton* pay = nullptr;
  const UiButton* escape = nullptr;
  engine.scene().ForEach<UiButton>([&](UiButton& b) {
    const UiText* label = b.GetComponent<UiText>();
    if (!label || !b.IsVisibleOnScreen()) return;
    if (label->text == "PAY") pay = &b;
    if (label->text == "ESCAPE") escape = &b;
  });
  const double now = engine.time().gameTime;
  if (!pay) {
    billOpen_ = false;
    return out;
  }
  if (!billOpen_) {
    // A new bill: paid and escaped by turns, so both ways out are taken. An escaped arrest leaves
    // the player in the cell, to shoot its way out.
    billOpen_ = true;
    escapeThis_ = bills_++ % 2 == 1;
    escapePressed_ = false;
    billSince_ = now;
  }
  const UiButton* press = pay;
  if (escapeThis_ && now - billSince_ < kAdvertPatience) {
    if (escapePressed_ || !escape) return out;  // the advert is on its way
    // The escape button is decided once, when the screen opens; off means no advert to watch.
    if (!escape->interactable) {
      if (now - billSince_ < 2) return out;
      escapeThis_ = false;
    } else {
      press = escape;
      escapePressed_ = true;
    }
  }
  if (!press->interactable) return out;
  heldAt_ = HudLayout(screen).Place(*press).center;
  out.push_back({PointerPhase::Down, kMousePointer, heldAt_});
  held_ = true;
  return out;
}

}  // namespace pq::app
