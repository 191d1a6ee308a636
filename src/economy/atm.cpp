/*
 * Registers the Atm component type, whose one field the header reflects.
 */
#include "economy/atm.h"

#include "platform/engine.h"

namespace pq {

const TypeRegistration<Atm> kAtmType;

}  // namespace pq
