#pragma once
// What the play bot knows of the scene, read the way a player reads it off the screen: where the
// banks are and whether their glass door and vault door are still shut, which notes lie in a vault,
// where the cash machines and the bridges' pay zones stand, what a locked bridge still costs, where
// the cops are, the balance and the notes on the back. Nothing here changes the scene.

#include <vector>

#include "platform/engine.h"
#include "platform/scene/ref.h"

namespace pq {
class Bank_Building;
class Bridge;
class Character;
}  // namespace pq

namespace pq::app {

// A bank seen from the street, on the straight line from its front door to its vault door.
struct BankSight {
  Ref<Bank_Building> bank;
  Vec3 entrance{0};    // outside, facing the glass door
  Vec3 hall{0};        // just inside it
  Vec3 vaultFront{0};  // in the hall, facing the vault door
  Vec3 vaultInside{0}; // through the vault door
  Vec3 atm{0};         // in front of the hall's cash machine (or the entrance when it has none)
  bool glassOpen = false;  // the glass door is broken or gone
  bool doorOpen = false;   // the vault door has been blown out of its frame
  std::vector<Vec3> notes; // the vault's notes still to be taken
};
std::vector<BankSight> SeeBanks(Engine& engine);

struct BridgeSight {
  Ref<Bridge> bridge;
  Vec3 zone{0};           // the middle of its pay zone
  float remaining = 0;    // what its zone still asks
  bool open = false;      // the deck is there
  Vec3 ends[2]{Vec3(0), Vec3(0)};  // both heads of the deck, a little onto it
};
std::vector<BridgeSight> SeeBridges(Engine& engine);

// A way out of where the bot stands, seen from its side: a building's glass front (every set of
// panes under one parent is one, its door pane the middle one) or a security door such as a cell's
// cage door. Where to stand to shoot it, where it leads once it is broken or blown open.
struct WayOutSight {
  Vec3 centre{0};
  Vec3 inside{0};
  Vec3 outside{0};
  bool open = false;
};
std::vector<WayOutSight> SeeWaysOut(Engine& engine, Vec3 from);

// In front of every cash machine in the open (the halls' machines are the banks').
std::vector<Vec3> SeeStreetAtms(Engine& engine);
// Every living cop.
std::vector<Vec3> SeeCops(Engine& engine);

int Balance(Engine& engine);
int CarriedNotes(Engine& engine);
Character* ThePlayer(Engine& engine);

}  // namespace pq::app
