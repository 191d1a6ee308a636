/*
 * Exposes the hospital's respawn node and its panes as named fields, and on a building reset hands
 * those panes to the glass reset.
 */
#include "buildings/hospital_building.h"

#include "buildings/glass.h"
#include "platform/engine.h"

namespace pq {

void HospitalBuilding::Reflect(TypeBuilder<HospitalBuilding>& t) {
  t.Field("RespawnPos", &HospitalBuilding::RespawnPos).Field("TheGlasses", &HospitalBuilding::TheGlasses);
}

void HospitalBuilding::ResetOwn() { ResetGlasses(TheGlasses); }

const TypeRegistration<HospitalBuilding> kHospitalBuildingType;

}  // namespace pq
