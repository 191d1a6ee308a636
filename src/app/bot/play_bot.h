#pragma once
// A player made of code, for demos and soak runs: it reads the scene as a player reads the screen
// and answers with the devices' state and the HUD presses a person would produce, nothing else.
// It plays the game's loop as a round of steps: rob a bank (shoot the glass door and the vault
// door, take the vault's notes), deposit them at a cash machine, pay for a locked bridge once the
// balance covers it, cross a bridge, fight the cops until they catch it, walk into the sea once,
// and start again. A step the scene cannot offer (no bank, no bridge, no shore) is passed over.
// It walks along a graph of the scene's walkable points (bot_nav.h). Its choices come from its own
// random numbers, never the engine's, so recording it leaves the game's sequence alone and the
// recording replays without it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/bot/bot_nav.h"
#include "app/bot/bot_sight.h"
#include "platform/view/pointer_router.h"
#include "platform/engine.h"

namespace pq::app {

class PlayBot {
 public:
  explicit PlayBot(uint64_t seed) : rng_(seed | 1) {}

  enum class Step : int32_t { Rob, Deposit, PayBridge, Cross, Fight, Sea };
  static constexpr int kSteps = 6;
  static std::string_view StepName(Step step);

  // This frame's devices. Reads the scene only.
  RawInput Next(Engine& engine);
  // This frame's presses on the HUD, in pixels of a screen of `screen` size: a bill screen's PAY
  // or ESCAPE button is pressed and let go again.
  std::vector<PointerEvent> Pointers(Engine& engine, Vec2 screen);

  Step step() const { return step_; }
  // The longest the bot has stood within kStandMetres of one spot while it had a step to do
  // (alive, no bill on the screen, a step under way that wants it to walk or close in, not work on
  // the spot such as shooting a door in or paying), in game seconds.
  double longestStand() const { return longestStand_; }
  static constexpr float kStandMetres = 1;

 private:
  // What a step asks of this frame.
  struct Want {
    bool walk = false;   // towards the end of the legs
    bool fire = false;
    bool hold = false;   // stand (shuffling on the spot) where the legs end
  };

  // --- steps (bot_steps.cpp): each says what it wants now, and ends itself with Advance ---
  bool Offers(Engine& engine, Step step, Vec3 at);
  bool Begin(Engine& engine, Step step, Vec3 at);  // false: not on offer, nothing changed
  static double Patience(Step step);  // seconds before a step is given up
  void Advance(Engine& engine, Vec3 at);
  void Died(bool arrested);  // by a cop's bullet (caught) or otherwise
  Want Ask(Engine& engine, Vec3 at);  // what the current step wants
  Want Rob(Engine& engine, Vec3 at);
  Want Deposit(Engine& engine, Vec3 at);
  Want PayBridge(Engine& engine, Vec3 at);
  Want Cross(Engine& engine, Vec3 at);
  Want Fight(Engine& engine, Vec3 at);
  Want Sea(Engine& engine, Vec3 at);

  // Keeps longestStand up to date; `busy` says whether the bot has a step to do this frame.
  void WatchStand(Vec3 at, double now, bool busy);

  // --- walking (play_bot.cpp) ---
  // Plans the walk to `target` along the graph, out of a building first. False: no way there.
  bool WalkTo(Engine& engine, Vec3 at, Vec3 target);
  // Walks straight through `points` next, as inside a building where the graph does not reach.
  void WalkThrough(std::vector<Vec3> points);
  bool Arrived() const { return legs_.empty(); }
  Vec2 Steer(Vec3 at, double now);
  // Out through the glass door of the building the bot woke up in; false once out (or never in).
  bool BreakOut(Engine& engine, Vec3 at, RawInput& out);
  void EnsureMap(Engine& engine);
  float Uniform();  // [0, 1)

  uint64_t rng_;
  BotNav nav_;
  bool mapped_ = false;
  double mapDueAt_ = -1;
  int openBridges_ = -1;  // when this changes the ground has changed and the map is built again

  Step step_ = Step::Rob;
  double stepSince_ = 0;
  int failures_ = 0;      // deaths in the current step before it was done
  double idleUntil_ = 0;
  int stage_ = -1;        // where within the step the bot is; below 0: to be begun
  int target_ = -1;       // which bank or bridge the step is about
  Vec3 goal_{0};
  Vec2 out_{0};           // the way into the sea
  double replanAt_ = 0;
  bool wasDown_ = false;  // dead or behind a bill screen last frame
  bool lookForWayOut_ = false;  // back on its feet: maybe inside a building, behind its glass door
  bool breakingOut_ = false;
  WayOutSight wayOut_;

  std::vector<Vec3> legs_;    // points still to walk through, the first next
  std::vector<Vec3> inside_;  // the way back out of the building the bot is in, the last first
  Vec3 legFrom_{0};
  double checkAt_ = 0;
  Vec3 checkFrom_{0};
  int stuckOnLeg_ = 0;
  double detourUntil_ = -1;
  Vec2 detour_{0};
  double nextBurst_ = 0;
  double burstUntil_ = 0;

  int bills_ = 0;           // bill screens met so far
  bool billOpen_ = false;
  bool escapeThis_ = false; // this bill is escaped through the rewarded advert
  bool escapePressed_ = false;
  double billSince_ = 0;
  bool held_ = false;
  Vec2 heldAt_{0};

  Vec3 standAt_{0};
  double standSince_ = -1;  // below 0: not standing with a step to do
  double longestStand_ = 0;
  double nextStandCheck_ = 0;   // a stand gives a step up at most this often
};

}  // namespace pq::app
