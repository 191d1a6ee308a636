#pragma once
// Enterable buildings that restock when the player comes back after a while away, and hide their
// roof while the player is there.
//
//   RefreshableBuilding   the scheme every kind shares (spawn points, deadlines, roof routine)
//   Building              a plain building: occupants only
//   Bank_Building         also vault cash, glass and the vault door
//   (HospitalBuilding and PoliceStation have their own headers.)

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class NpcSpawn;

class RefreshableBuilding : public Component {
 public:
  static constexpr std::string_view kTypeName = "RefreshableBuilding";
  using Base = Component;
  static constexpr float kRefreshAfter = 5;  // seconds without contact before a contact restocks
  static constexpr float kRoofAfter = 1;     // seconds after the last contact the roof stays hidden

  std::vector<Ref<NpcSpawn>> Npc_Spawns;  // refreshed in this order
  float RefreshTimestamp = 0;             // game time; 0 so the first contact always restocks
  Ref<SceneObject> Roof;
  float RoofRefreshTimestamp = 0;  // game time after which the roof may show again

  // Called on every contact of the player, so the deadlines keep moving while the player stays.
  void RefreshBuilding();
  // Hides the roof and shows it again once a second has passed since the last contact.
  Routine RoofRefresh();
  void OnDisable() override;

  // When one shape has several kinds of building above it, the lowest rank is the one refreshed.
  virtual int ContactRank() const = 0;

  static void Reflect(TypeBuilder<RefreshableBuilding>& t);

 protected:
  // What the kind puts back besides its occupants, in the kind's own order.
  virtual void ResetOwn() {}
  void SpawnMissingOccupants();

 private:
  bool roofWatching_ = false;  // a RoofRefresh is waiting
};

class Building : public RefreshableBuilding {
 public:
  static constexpr std::string_view kTypeName = "Building";
  using Base = RefreshableBuilding;
  int ContactRank() const override { return 1; }
};

class BankCash;
class Glass;

class Bank_Building : public RefreshableBuilding {
 public:
  static constexpr std::string_view kTypeName = "Bank_Building";
  using Base = RefreshableBuilding;

  std::vector<Ref<BankCash>> TheCashes;
  Ref<SceneObject> Vault;  // carries a SecurityDoor
  std::vector<Ref<Glass>> TheGlasses;

  int ContactRank() const override { return 0; }
  static void Reflect(TypeBuilder<Bank_Building>& t);

 protected:
  void ResetOwn() override;
};

// The building a touch on `touched` refreshes: of every building on it and its ancestors, the one
// of the lowest rank, the nearest among equals. Null when there is none.
RefreshableBuilding* BuildingTouched(const SceneObject& touched);

// Each step skips an entry that is not set, so one missing pane never keeps the rest from a reset.
void ResetGlasses(const std::vector<Ref<Glass>>& glasses);
// Puts a blown security door back in its frame; anything else is left alone.
void ResetDoor(const Ref<SceneObject>& door);

}  // namespace pq
