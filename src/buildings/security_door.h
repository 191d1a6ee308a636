#pragma once
// A security door that gunfire or an explosion blows open.

#include "platform/engine.h"

namespace pq {

class SecurityDoor : public Component {
 public:
  static constexpr std::string_view kTypeName = "SecurityDoor";
  using Base = Component;
};

}  // namespace pq
