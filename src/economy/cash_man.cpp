#include "economy/atm.h"
#include "economy/cash_man.h"

namespace pq {

const TypeRegistration<CashMan> kCashManType;
const TypeRegistration<Atm> kAtmType;

}  // namespace pq
