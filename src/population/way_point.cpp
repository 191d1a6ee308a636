/*
 * Registers the WayPoint component type, whose fields and reflection live in the header.
 */
#include "population/way_point.h"

#include "platform/engine.h"

namespace pq {

const TypeRegistration<WayPoint> kWayPointType;

}  // namespace pq
