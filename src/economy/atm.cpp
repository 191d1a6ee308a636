#include "economy/atm.h"

namespace pq {

const TypeRegistration<Atm> kAtmType;

}  // namespace pq
