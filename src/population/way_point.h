#pragma once
// The marker on every waypoint of a path, and who was last placed on it.

#include "platform/scene/component.h"
#include "population/obstacle_memo.h"

namespace pq {

class WayPoint : public Component {
 public:
  static constexpr std::string_view kTypeName = "WayPoint";
  using Base = Component;

  // The actor the population manager last placed here; empty (or gone) means free. Walking or
  // driving past does not touch it.
  Ref<Node> TheUser;
  // The population manager's last obstacle probe here; run-time only, never saved or copied.
  ObstacleMemo obstacle;

  static void Reflect(TypeBuilder<WayPoint>& t) { t.Field("TheUser", &WayPoint::TheUser); }
};

}  // namespace pq
