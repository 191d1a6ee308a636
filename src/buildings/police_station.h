#pragma once
// A world's police station: the cell a caught player is put in, the door it leaves by, its cell
// doors and the prisoners held at its spawn points.

#include <vector>

#include "buildings/building.h"

namespace pq {

class PoliceStation : public RefreshableBuilding {
 public:
  static constexpr std::string_view kTypeName = "PoliceStation";
  using Base = RefreshableBuilding;

  std::vector<Ref<SceneObject>> CageDoor;  // each carries a SecurityDoor
  Ref<Node> PrisonPos;
  Ref<Node> ReleasedPos;
  std::vector<Ref<Glass>> TheGlasses;

  int ContactRank() const override { return 3; }
  // Sends the living prisoners at the spawn points after the player. Bound to a scene event.
  void PrisonersRelease();

  static void Reflect(TypeBuilder<PoliceStation>& t);

 protected:
  void ResetOwn() override;
};

}  // namespace pq
