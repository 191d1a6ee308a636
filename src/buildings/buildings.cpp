/*
 * Defines registration objects for four component types at namespace scope, so they are
 * constructed without any explicit call.
 */
#include "buildings/glass.h"
#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"

namespace pq {

const TypeRegistration<HospitalBuilding> kHospitalBuildingType;
const TypeRegistration<PoliceStation> kPoliceStationType;
const TypeRegistration<Glass> kGlassType;
const TypeRegistration<SecurityDoor> kSecurityDoorType;

}  // namespace pq
