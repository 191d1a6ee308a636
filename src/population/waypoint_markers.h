#pragma once
// The WayPoint markers of one path's waypoints, found once: placements ask every waypoint of a
// path whether it is free, again and again within a frame, and looking its marker up among the
// object's components each time was the largest part of that cost.

#include <vector>

#include "platform/scene/component.h"
#include "population/way_point.h"

namespace pq {

class WaypointMarkers {
 public:
  // The marker of entry `j` of the path's list; null when that waypoint is gone or carries none.
  // An entry the path has changed since (another object in that place) is looked up again.
  WayPoint* At(const std::vector<Ref<SceneObject>>& points, size_t j) {
    // Inline: this is asked of every waypoint of a path on every placement.
    if (j < points.size() && j < known_.size() && known_[j].point == points[j].handle()) {
      if (WayPoint* marker = known_[j].marker.get()) return marker;
    }
    return LookUp(points, j);
  }

 private:
  WayPoint* LookUp(const std::vector<Ref<SceneObject>>& points, size_t j);

  struct Known {
    Handle point;  // the object the marker was found on
    Ref<WayPoint> marker;
  };
  std::vector<Known> known_;  // grows with the path, once
};

}  // namespace pq
