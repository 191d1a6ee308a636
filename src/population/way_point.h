#pragma once
// The marker on every waypoint of a path, and who was last placed on it.

#include "platform/scene/component.h"
#include "population/obstacle_memo.h"
#include "population/placement_rules.h"

namespace pq {

class Vehicle;

class WayPoint : public Component {
 public:
  static constexpr std::string_view kTypeName = "WayPoint";
  using Base = Component;

  // The actor the population manager last placed here; empty (or gone) means free. Walking or
  // driving past does not touch it.
  Ref<Node> TheUser;
  // The population manager's last obstacle probe here; run-time only, never saved or copied.
  ObstacleMemo obstacle;
  // The vehicle that last kept a car from being put down here, asked first next time: cars left
  // behind ask about the same waypoints frame after frame, and the same car mostly still stands
  // in the way. Run-time only, like the probe.
  Ref<Vehicle> blocker;
  // The box a car would have put down here, for the last car size asked; run-time only.
  FootprintMemo carBox;

  static void Reflect(TypeBuilder<WayPoint>& t) { t.Field("TheUser", &WayPoint::TheUser); }
};

}  // namespace pq
