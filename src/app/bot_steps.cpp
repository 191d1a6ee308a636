// The play bot's round of steps. Each step is begun once it is on offer (Begin picks its bank, its
// bridge or its shore and plans the walk there), is then asked every frame what it wants, and ends
// itself with Advance: done, or given up after its time. A death ends the fight and the walk into
// the sea, as it should; in any other step it is a setback, and the step is tried once more.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/bot_sight.h"
#include "app/play_bot.h"
#include "economy/stacking.h"

namespace pq::app {

namespace {

// Seconds of game time a step may take before the bot gives it up.
constexpr double kPatience[PlayBot::kSteps] = {100, 60, 60, 60, 150, 60};
constexpr int kSetbacks = 2;        // deaths in one step before it is given up
constexpr double kRetarget = 0.5;   // seconds between looks for the nearest note or cop
constexpr float kCloseIn = 3;       // metres from a cop: near enough, stand and shoot
constexpr float kOpenFire = 7;      // metres from a cop: shoot
constexpr float kStraightAt = 12;   // metres: a cop in sight this close is walked at directly
constexpr float kOntoLand = 3;      // metres past a bridge's far head
constexpr double kBalanceSettles = 2; // seconds from a note leaving the stack to its money arriving
constexpr float kIntoSea = 30;      // metres on from the shore point: well past the water's edge

float Flat(Vec3 a, Vec3 b) { return Hypot(a.x - b.x, a.z - b.z); }

}  // namespace

double PlayBot::Patience(Step step) { return kPatience[size_t(step)]; }

bool PlayBot::Offers(Engine& engine, Step step, Vec3 at) {
  const int carried = CarriedNotes(engine);
  switch (step) {
    case Step::Rob: {
      if (carried >= Stacking::kMaxNotes) return false;
      const std::vector<BankSight> banks = SeeBanks(engine);
      float best = std::numeric_limits<float>::max();
      target_ = -1;
      for (size_t i = 0; i < banks.size(); ++i) {
        if (banks[i].doorOpen && banks[i].notes.empty()) continue;  // robbed, and not restocked yet
        const float length = BotNav::Length(at, nav_.Route(engine, at, banks[i].entrance));
        if (length >= 0 && length < best) best = length, target_ = int(i);
      }
      return target_ >= 0;
    }
    case Step::Deposit:
      return carried > 0 && (!inside_.empty() || !SeeStreetAtms(engine).empty());
    case Step::PayBridge: {
      const float funds = float(Balance(engine) + 10 * carried);
      const std::vector<BridgeSight> bridges = SeeBridges(engine);
      target_ = -1;
      float best = std::numeric_limits<float>::max();
      for (size_t i = 0; i < bridges.size(); ++i) {
        if (bridges[i].open || bridges[i].remaining <= 0 || bridges[i].remaining > funds) continue;
        const float length = BotNav::Length(at, nav_.Route(engine, at, bridges[i].zone));
        if (length >= 0 && length < best) best = length, target_ = int(i);
      }
      return target_ >= 0;
    }
    case Step::Cross: {
      const std::vector<BridgeSight> bridges = SeeBridges(engine);
      target_ = -1;
      float best = std::numeric_limits<float>::max();
      for (size_t i = 0; i < bridges.size(); ++i) {
        if (!bridges[i].open) continue;
        const Vec3 head = Flat(bridges[i].ends[0], at) < Flat(bridges[i].ends[1], at) ? bridges[i].ends[0] : bridges[i].ends[1];
        const float length = BotNav::Length(at, nav_.Route(engine, at, head));
        if (length >= 0 && length < best) best = length, target_ = int(i);
      }
      return target_ >= 0;
    }
    case Step::Fight:
      return !SeeCops(engine).empty();
    case Step::Sea: {
      std::vector<BotNav::Shore> shores = nav_.shores();
      std::stable_sort(shores.begin(), shores.end(),  // equal distances keep the map's order
                [&](const BotNav::Shore& a, const BotNav::Shore& b) { return Flat(a.at, at) < Flat(b.at, at); });
      for (size_t i = 0; i < shores.size() && i < 6; ++i) {
        if (nav_.Route(engine, at, shores[i].at).empty()) continue;
        goal_ = shores[i].at;
        out_ = shores[i].out;
        return true;
      }
      return false;
    }
  }
  return false;
}

bool PlayBot::Begin(Engine& engine, Step step, Vec3 at) {
  const int bank = target_;  // the bank just robbed, when a deposit follows the robbery
  if (!Offers(engine, step, at)) return false;
  step_ = step;
  stepSince_ = engine.time().gameTime;
  stage_ = 0;
  replanAt_ = 0;
  legs_.clear();
  switch (step) {
    case Step::Rob:
      WalkTo(engine, at, SeeBanks(engine)[size_t(target_)].entrance);
      break;
    case Step::Deposit: {
      const std::vector<BankSight> banks = SeeBanks(engine);
      if (!inside_.empty() && bank >= 0 && size_t(bank) < banks.size()) {
        // Still in the bank: its own machine stands in the hall, outside the vault.
        const BankSight& b = banks[size_t(bank)];
        goal_ = b.atm;
        WalkThrough({b.vaultFront, b.atm});
        inside_ = {b.entrance, b.hall};
        break;
      }
      std::vector<Vec3> atms = SeeStreetAtms(engine);
      for (const BankSight& b : banks)
        if (b.atm.x != b.entrance.x || b.atm.z != b.entrance.z) atms.push_back(b.atm);
      float best = std::numeric_limits<float>::max();
      for (const Vec3& atm : atms) {
        const float length = BotNav::Length(at, nav_.Route(engine, at, atm));
        if (length >= 0 && length < best) best = length, goal_ = atm;
      }
      WalkTo(engine, at, goal_);
      break;
    }
    case Step::PayBridge:
      goal_ = SeeBridges(engine)[size_t(target_)].zone;
      WalkTo(engine, at, goal_);
      break;
    case Step::Cross: {
      const BridgeSight b = SeeBridges(engine)[size_t(target_)];
      const bool fromFirst = Flat(b.ends[0], at) < Flat(b.ends[1], at);
      const Vec3 near = fromFirst ? b.ends[0] : b.ends[1], far = fromFirst ? b.ends[1] : b.ends[0];
      Vec3 along = far - near;
      along.y = 0;
      goal_ = far + glm::normalize(along) * kOntoLand;
      WalkTo(engine, at, goal_);
      break;
    }
    case Step::Fight:
      break;
    case Step::Sea:
      WalkTo(engine, at, goal_);
      break;
  }
  return true;
}

void PlayBot::Advance(Engine& engine, Vec3 at) {
  failures_ = 0;
  const Step from = step_;
  for (int k = 1; k <= kSteps; ++k) {
    const Step next = Step((int(from) + k) % kSteps);
    if (Begin(engine, next, at)) return;
  }
  // Nothing on offer: look again in a moment.
  step_ = from;
  stage_ = -1;
  idleUntil_ = engine.time().gameTime + 2;
}

void PlayBot::Died(bool arrested) {
  legs_.clear();
  inside_.clear();
  const bool done = (step_ == Step::Fight && arrested) || (step_ == Step::Sea && !arrested);
  if (done || ++failures_ >= kSetbacks) {
    // Begun where the player comes back, once it is back.
    step_ = Step((int(step_) + 1) % kSteps);
    failures_ = 0;
  }
  stage_ = -1;
}

PlayBot::Want PlayBot::Ask(Engine& engine, Vec3 at) {
  switch (step_) {
    case Step::Rob: return Rob(engine, at);
    case Step::Deposit: return Deposit(engine, at);
    case Step::PayBridge: return PayBridge(engine, at);
    case Step::Cross: return Cross(engine, at);
    case Step::Fight: return Fight(engine, at);
    case Step::Sea: return Sea(engine, at);
  }
  return {};
}

PlayBot::Want PlayBot::Rob(Engine& engine, Vec3 at) {
  const std::vector<BankSight> banks = SeeBanks(engine);
  if (target_ < 0 || size_t(target_) >= banks.size()) {
    Advance(engine, at);
    return {};
  }
  const BankSight& b = banks[size_t(target_)];
  const double now = engine.time().gameTime;
  switch (stage_) {
    case 0:  // on the way to the glass door
      if (!Arrived()) return {true, false, false};
      stage_ = 1;
      [[fallthrough]];
    case 1:  // shoot the glass door in
      if (!b.glassOpen) {
        goal_ = b.entrance;
        return {false, true, true};
      }
      inside_ = {b.entrance};
      WalkThrough({b.hall, b.vaultFront});
      stage_ = 2;
      return {true, false, false};
    case 2:
      if (!Arrived()) return {true, false, false};
      inside_ = {b.entrance, b.hall};
      stage_ = 3;
      [[fallthrough]];
    case 3:  // shoot the vault door open
      if (!b.doorOpen) {
        goal_ = b.vaultFront;
        return {false, true, true};
      }
      inside_ = {b.entrance, b.hall, b.vaultFront};
      WalkThrough({b.vaultInside});
      stage_ = 4;
      return {true, false, false};
    case 4:
      if (!Arrived()) return {true, false, false};
      stage_ = 5;
      [[fallthrough]];
    default: {  // take the notes, nearest first
      const int carried = CarriedNotes(engine);
      if (carried >= Stacking::kMaxNotes || b.notes.empty()) {
        Advance(engine, at);
        return {};
      }
      if (Arrived() || now >= replanAt_) {
        Vec3 nearest = b.notes.front();
        for (const Vec3& n : b.notes)
          if (Flat(n, at) < Flat(nearest, at)) nearest = n;
        WalkThrough({Vec3(nearest.x, 0, nearest.z)});
        replanAt_ = now + kRetarget;
      }
      return {true, false, false};
    }
  }
}

PlayBot::Want PlayBot::Deposit(Engine& engine, Vec3 at) {
  const double now = engine.time().gameTime;
  if (CarriedNotes(engine) > 0) return {true, false, true};
  // The last note is in the machine; its money reaches the balance a moment later.
  if (stage_ == 0) stage_ = 1, replanAt_ = now + kBalanceSettles;
  if (now >= replanAt_) Advance(engine, at);
  return {};
}

PlayBot::Want PlayBot::PayBridge(Engine& engine, Vec3 at) {
  const std::vector<BridgeSight> bridges = SeeBridges(engine);
  if (target_ < 0 || size_t(target_) >= bridges.size() || bridges[size_t(target_)].open ||
      (Arrived() && Balance(engine) <= 0 && CarriedNotes(engine) == 0)) {
    Advance(engine, at);
    return {};
  }
  return {true, false, true};
}

PlayBot::Want PlayBot::Cross(Engine& engine, Vec3 at) {
  if (Arrived()) {
    Advance(engine, at);
    return {};
  }
  return {true, false, false};
}

PlayBot::Want PlayBot::Fight(Engine& engine, Vec3 at) {
  const double now = engine.time().gameTime;
  if (now < replanAt_) {
    const float d = Flat(goal_, at);
    return {d > kCloseIn, d < kOpenFire, false};
  }
  replanAt_ = now + kRetarget;
  const std::vector<Vec3> cops = SeeCops(engine);
  if (cops.empty()) {
    legs_.clear();
    return {};
  }
  // The nearest cop that can be walked to: one behind a wall or glass is no fight.
  float best = std::numeric_limits<float>::max();
  bool found = false;
  for (const Vec3& c : cops) {
    const float length = BotNav::Length(at, nav_.Route(engine, at, c));
    if (length >= 0 && length < best) best = length, goal_ = c, found = true;
  }
  if (!found) {
    legs_.clear();
    return {};
  }
  const float d = Flat(goal_, at);
  if (d < kStraightAt && BotNav::Clear(engine, at, goal_)) {
    WalkThrough({goal_});
  } else {
    if (!WalkTo(engine, at, goal_)) WalkThrough({goal_});
    replanAt_ = now + 4 * kRetarget;  // a long way round is planned less often
  }
  return {d > kCloseIn, d < kOpenFire, false};
}

PlayBot::Want PlayBot::Sea(Engine& /*engine*/, Vec3 at) {
  if (stage_ == 0 && Arrived()) {
    // At the edge: on, past it, into the water.
    WalkThrough({at + Vec3(out_.x, 0, out_.y) * kIntoSea});
    stage_ = 1;
  }
  return {true, false, false};
}

}  // namespace pq::app
