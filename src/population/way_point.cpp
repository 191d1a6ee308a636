#include "population/way_point.h"

namespace pq {

const TypeRegistration<WayPoint> kWayPointType;

}  // namespace pq
