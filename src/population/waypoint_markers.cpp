#include "population/waypoint_markers.h"

#include "platform/scene/scene_object.h"
#include "population/way_point.h"

namespace pq {

WayPoint* WaypointMarkers::LookUp(const std::vector<Ref<SceneObject>>& points, size_t j) {
  if (j >= points.size()) return nullptr;
  if (known_.size() < points.size()) known_.resize(points.size());
  Known& known = known_[j];
  // A new entry, or a marker removed from the object (and perhaps another added).
  SceneObject* point = points[j].get();
  WayPoint* marker = point ? point->GetComponent<WayPoint>() : nullptr;
  known = {points[j].handle(), Ref<WayPoint>(marker)};
  return marker;
}

}  // namespace pq
