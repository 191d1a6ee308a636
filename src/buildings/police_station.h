#pragma once
// A world's police station: the cell a caught player is put in and the door it leaves by.

#include "platform/engine.h"

namespace pq {

class PoliceStation : public Component {
 public:
  static constexpr std::string_view kTypeName = "PoliceStation";
  using Base = Component;

  Ref<Node> PrisonPos;
  Ref<Node> ReleasedPos;

  static void Reflect(TypeBuilder<PoliceStation>& t) {
    t.Field("PrisonPos", &PoliceStation::PrisonPos).Field("ReleasedPos", &PoliceStation::ReleasedPos);
  }
};

}  // namespace pq
