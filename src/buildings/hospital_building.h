#pragma once
// A world's hospital: where a player who died is put back.

#include "platform/engine.h"

namespace pq {

class HospitalBuilding : public Component {
 public:
  static constexpr std::string_view kTypeName = "HospitalBuilding";
  using Base = Component;

  Ref<Node> RespawnPos;

  static void Reflect(TypeBuilder<HospitalBuilding>& t) { t.Field("RespawnPos", &HospitalBuilding::RespawnPos); }
};

}  // namespace pq
