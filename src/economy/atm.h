#pragma once
// A cash machine: carried notes are deposited here.

#include "platform/engine.h"

namespace pq {

class Atm : public Component {
 public:
  static constexpr std::string_view kTypeName = "Atm";
  using Base = Component;
};

}  // namespace pq
