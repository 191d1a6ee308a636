#pragma once
// A waypoint path. Its behaviour comes with the population.

#include "platform/engine.h"

namespace pq {

class PathBuilder : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathBuilder";
  using Base = Component;
};

}  // namespace pq
