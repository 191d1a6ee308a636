/*
 * Each query walks the live scene afresh and returns plain points and flags, so a result describes
 * only the moment of the call. Banks, glass fronts and security doors are reduced to a horizontal
 * axis through the opening, and standing points are set off along it on both sides. PlayBot feeds
 * the entrances, street machines and bridge ends into its walking graph, and asks for the ways out
 * again while it breaks out of a building. Standing points are put at height 0, while notes and
 * cops keep the height of their nodes.
 */
#include "app/bot/bot_sight.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "buildings/building.h"
#include "buildings/glass.h"
#include "buildings/security_door.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "economy/atm.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "economy/stacking.h"
#include "platform/physics.h"

namespace pq::app {

namespace {

constexpr float kOutside = 1.8f;      // metres in front of the glass door: close enough to shoot it
constexpr float kInside = 1.5f;       // metres behind it
constexpr float kBeforeVault = 1.5f;  // metres in front of the vault door
constexpr float kInVault = 1.2f;      // metres behind it
constexpr float kBeforeDoor = 1.6f;   // metres in front of a security door shot from the inside
constexpr float kBeforeAtm = 1.0f;    // metres in front of a cash machine

Vec3 Flat(Vec3 v) { return Vec3(v.x, 0, v.z); }

// Where a pane is seen: its intact pane, which need not be where the pane set's own point is.
Vec3 PaneAt(const Glass& glass) {
  // Without a shown pane the glass node's own position stands in, so callers get a point either
  // way.
  const SceneObject* pane = glass.ShowObj.get();
  return pane ? pane->node().position() : glass.node().position();
}

Vec3 InFront(const Atm& atm) {
  Vec3 p = atm.node().position() + Flat(atm.node().forward()) * kBeforeAtm;
  p.y = 0;
  return p;
}

}  // namespace

std::vector<BankSight> SeeBanks(Engine& engine) {
  std::vector<BankSight> out;
  engine.scene().ForEach<Bank_Building>([&](Bank_Building& bank) {
    if (!bank.Vault || bank.TheGlasses.empty()) return;
    Vec3 front(0);
    int glasses = 0;
    for (const Ref<Glass>& g : bank.TheGlasses)
      if (g) front += PaneAt(*g), ++glasses;
    if (glasses == 0) return;
    // Divided by the panes counted, not by the list's size, because null entries add nothing to
    // the sum.
    front /= float(glasses);
    const Vec3 vault = bank.Vault->node().position();
    Vec3 out_of = Flat(front - vault);
    // Front and vault on the same spot give no direction, and normalising a zero vector would
    // spread NaN into each point below.
    if (glm::length(out_of) < 1e-3f) return;
    out_of = glm::normalize(out_of);
    BankSight s;
    s.bank = Ref<Bank_Building>(&bank);
    const Vec3 ground(front.x, 0, front.z), door(vault.x, 0, vault.z);
    s.entrance = ground + out_of * kOutside;
    s.hall = ground - out_of * kInside;
    s.vaultFront = door + out_of * kBeforeVault;
    s.vaultInside = door - out_of * kInVault;
    s.atm = s.entrance;
    // The glass door is the pane nearest the middle of the front.
    const Glass* middle = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (const Ref<Glass>& g : bank.TheGlasses) {
      if (!g) continue;
      const float d = glm::length(Flat(PaneAt(*g) - front));
      if (d < nearest) nearest = d, middle = g.get();
    }
    s.glassOpen = middle && middle->IsBroken();
    const SecurityDoor* vaultDoor = bank.Vault->GetComponent<SecurityDoor>();
    s.doorOpen = vaultDoor && vaultDoor->IsBlownOpen();
    engine.scene().ForEach<Atm>([&](Atm& atm) {
      // The parent check keeps other banks' machines out. If the bank has several, the last one
      // visited wins.
      if (atm.object().GetComponentInParent<Bank_Building>() == &bank) s.atm = InFront(atm);
    });
    engine.scene().ForEach<CashObj>([&](CashObj& note) {
      if (note.IsCollecting || !note.IsLive() || note.object().GetComponentInParent<Bank_Building>() != &bank) return;
      s.notes.push_back(note.node().position());
    });
    out.push_back(std::move(s));
  });
  return out;
}

// Panes are grouped by parent first, then each group becomes one way out, and the security doors
// follow. `from` matters only for the doors, whose two sides are told apart by where the bot
// stands.
std::vector<WayOutSight> SeeWaysOut(Engine& engine, Vec3 from) {
  std::vector<const Node*> fronts;
  std::vector<std::vector<const Glass*>> panes;
  engine.scene().ForEach<Glass>([&](Glass& g) {
    const Node* front = g.node().parent();
    if (!front || !front->parent()) return;
    // `fronts` and `panes` run in parallel: the index of a parent in one is the index of its panes
    // in the other.
    const auto it = std::find(fronts.begin(), fronts.end(), front);
    if (it == fronts.end()) {
      fronts.push_back(front);
      panes.push_back({&g});
    } else {
      panes[size_t(it - fronts.begin())].push_back(&g);
    }
  });
  std::vector<WayOutSight> out;
  for (size_t i = 0; i < fronts.size(); ++i) {
    const Vec3 centre = fronts[i]->position();
    // Outward is the direction from the building's own position, the grandparent of the panes, to
    // the front.
    Vec3 away = Flat(centre - fronts[i]->parent()->position());
    if (glm::length(away) < 1e-3f) continue;
    away = glm::normalize(away);
    // Never empty, since a group is created together with its first pane.
    const Glass* middle = panes[i].front();
    for (const Glass* g : panes[i])
      if (glm::length(Flat(PaneAt(*g) - centre)) < glm::length(Flat(PaneAt(*middle) - centre))) middle = g;
    const Vec3 ground(centre.x, 0, centre.z);
    // The door pane hidden a while after it broke is no longer listed: a middle left empty is open.
    const bool gone = glm::length(Flat(PaneAt(*middle) - centre)) > 0.5f;
    out.push_back({ground, ground - away * kInside, ground + away * kOutside, gone || middle->IsBroken()});
  }
  engine.scene().ForEach<SecurityDoor>([&](SecurityDoor& door) {
    // BreakOut takes a way out that is missing from this list as open, so leaving the door out is
    // enough.
    if (door.IsBlownOpen()) return;  // no longer in the way
    const Vec3 ground(door.node().position().x, 0, door.node().position().z);
    Vec3 through = Flat(door.node().forward());
    if (glm::length(through) < 1e-3f) return;
    through = glm::normalize(through);
    // For a door at z = 5 facing +z and a bot at z = 8, the direction flips to -z, which puts
    // `inside` at 6.6 and `outside` at 3.2.
    if (glm::dot(Flat(from - ground), through) > 0) through = -through;  // from the bot's side
    out.push_back({ground, ground - through * kBeforeDoor, ground + through * kOutside, false});
  });
  return out;
}

std::vector<BridgeSight> SeeBridges(Engine& engine) {
  std::vector<BridgeSight> out;
  engine.scene().ForEach<Bridge>([&](Bridge& bridge) {
    if (!bridge.BridgeObj || !bridge.SpendObj) return;
    const SpendCash* zone = bridge.SpendObj->GetComponent<SpendCash>();
    const BoxShape* deck = bridge.BridgeObj->GetComponent<BoxShape>();
    if (!zone || !deck) return;
    BridgeSight s;
    s.bridge = Ref<Bridge>(&bridge);
    s.zone = bridge.SpendObj->node().position();
    s.zone.y = 0;
    s.remaining = zone->Amount;
    s.open = bridge.BridgeObj->activeInHierarchy();
    // The deck runs along its longer side; its heads are a metre in from its ends.
    const Node& n = bridge.BridgeObj->node();
    // A deck of 4 by 20 metres along z gives a `half` of 9, so its heads lie 9 metres either side
    // of the middle.
    const bool alongZ = deck->size.z >= deck->size.x;
    const float half = (alongZ ? deck->size.z : deck->size.x) / 2 - 1;
    const Vec3 axis = n.TransformDirection(alongZ ? Vec3(0, 0, half) : Vec3(half, 0, 0));
    for (int i = 0; i < 2; ++i) {
      s.ends[i] = n.position() + (i == 0 ? -axis : axis);
      s.ends[i].y = 0;
    }
    // The head nearer the zone comes first.
    if (glm::length(Flat(s.ends[1] - s.zone)) < glm::length(Flat(s.ends[0] - s.zone))) std::swap(s.ends[0], s.ends[1]);
    out.push_back(s);
  });
  return out;
}

std::vector<Vec3> SeeStreetAtms(Engine& engine) {
  std::vector<Vec3> out;
  engine.scene().ForEach<Atm>([&](Atm& atm) {
    if (!atm.object().GetComponentInParent<Bank_Building>()) out.push_back(InFront(atm));
  });
  return out;
}

std::vector<Vec3> SeeCops(Engine& engine) {
  std::vector<Vec3> out;
  engine.scene().ForEach<Character>([&](Character& c) {
    if (c.characterType == Character::CharacterType::Cop && !c.IsDead) out.push_back(c.node().position());
  });
  return out;
}

// The `pq::` prefix picks the game's own function over this one of the same name.
int Balance(Engine& engine) { return pq::Balance(engine.preferences()); }

int CarriedNotes(Engine& engine) {
  const Character* player = ThePlayer(engine);
  const Stacking* stack = player ? player->object().GetComponentInChildren<Stacking>() : nullptr;
  return stack ? int(stack->Stack.size()) : 0;
}

Character* ThePlayer(Engine& engine) {
  GameManager* hub = GameManager::Find(engine.scene());
  return hub ? hub->TheP.get() : nullptr;
}

}  // namespace pq::app
