#pragma once
// A world's hospital: where a player who died is put back.

#include <vector>

#include "buildings/building.h"

namespace pq {

class HospitalBuilding : public RefreshableBuilding {
 public:
  static constexpr std::string_view kTypeName = "HospitalBuilding";
  using Base = RefreshableBuilding;

  Ref<Node> RespawnPos;
  std::vector<Ref<Glass>> TheGlasses;

  int ContactRank() const override { return 2; }
  static void Reflect(TypeBuilder<HospitalBuilding>& t);

 protected:
  void ResetOwn() override;
};

}  // namespace pq
