#pragma once
// The guide: an arrow on the HUD to the next step of the game's loop and, the first time each step
// comes up, one short hint line that fades after a few seconds. The target comes from the game's
// own state (what is carried, the balance, which doors still stand, where the player is shut in);
// the guide only shows, it never moves anyone.
//
// The steps, first match wins:
//   shut in a police cell           the nearest standing cage door
//   in a hospital or station        its glass door
//   in a bank with notes in reach   the nearest note (after the vault door)
//   carrying notes                  the nearest cash machine that can be reached
//   the balance covers a bridge     that locked bridge's pay zone
//   otherwise                       the nearest bank with stock: its glass door, then its vault door
//
// The arrow is a widget on a canvas in the world that the guide moves along the camera's view: over
// the target when the target is on screen, at the screen's edge pointing its way when it is not. The
// preference "Hints" (missing: on) switches the hint lines off; the arrow stays.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/view/ui.h"

namespace pq {

class Atm;
class Bank_Building;
class Bridge;
class CashObj;
class GameManager;
class Glass;
class RefreshableBuilding;

class Guide : public Component {
 public:
  static constexpr std::string_view kTypeName = "Guide";
  using Base = Component;
  static constexpr std::string_view kHintsKey = "Hints";

  enum class GuideStep : int32_t {
    None, ToBank, ShootGlass, ShootVault, TakeNotes, Deposit, PayBridge, ShootCellDoor, LeaveBuilding
  };
  friend constexpr auto EnumEntries(GuideStep) {
    return std::array{EnumEntry{"None", 0},       EnumEntry{"ToBank", 1},    EnumEntry{"ShootGlass", 2},
                      EnumEntry{"ShootVault", 3}, EnumEntry{"TakeNotes", 4}, EnumEntry{"Deposit", 5},
                      EnumEntry{"PayBridge", 6},  EnumEntry{"ShootCellDoor", 7}, EnumEntry{"LeaveBuilding", 8}};
  }
  // The hint line each step shows the first time it comes up.
  static std::string_view HintFor(GuideStep step);

  Ref<GameManager> gameManager;
  std::vector<Ref<Bank_Building>> Banks;
  std::vector<Ref<Atm>> Atms;
  std::vector<Ref<Bridge>> Bridges;
  Ref<UiImage> Arrow;        // on a world-space canvas of its own object, which the guide moves
  Ref<UiText> HintText;
  Ref<UiImage> HintBack;     // the panel behind the hint line; fades with it
  float HintSeconds = 4;     // a hint shows this long at full strength, then fades over a second
  float ArrowHeight = 2.6f;  // metres over the target's foot the arrow points at
  float EdgeMargin = 70;     // pixels kept from the screen's edges (more at the top, under the HUD)

  GuideStep Step = GuideStep::None;
  Vec3 Target{0};             // world; valid while Step is not None
  int HintsShown = 0;         // one bit per step whose hint has come up
  float HintTimestamp = -1e9f;  // game time the current hint came up

  void OnLateFrame() override;

  // Whether the hint lines show (the preference "Hints"; on when it was never set).
  static bool HintsOn(const Preferences& store);

  static void Reflect(TypeBuilder<Guide>& t);

 private:
  void Choose(Vec3 player);
  bool ChooseWayOut(Vec3 player);
  bool ChooseInBank(Vec3 player);
  void ChooseAtm(Vec3 player);
  bool ChooseBridge(Vec3 player);
  void ChooseBank(Vec3 player);
  void Aim(GuideStep step, Vec3 target);
  void PlaceArrow();
  void ShowHint();

  GuideStep hintStep_ = GuideStep::None;
  std::vector<CashObj*> notes_;  // scratch for the walks over a vault's notes  // the step whose hint line is showing (or last showed)
};

// Whether `point` stands inside the building's walls: under its roof's footprint.
bool InsideBuilding(const RefreshableBuilding& building, Vec3 point);
// A pane that no longer stops anyone: broken, or gone with its building.
bool GlassOpen(const Glass& glass);
// The door pane of a glass front: the one nearest the middle of all of them; null when none is set.
const Glass* DoorPane(const std::vector<Ref<Glass>>& glasses);

}  // namespace pq
