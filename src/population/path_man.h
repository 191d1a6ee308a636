#pragma once
// The population and traffic manager.

#include "platform/engine.h"

namespace pq {

class PathMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathMan";
  using Base = Component;
};

}  // namespace pq
