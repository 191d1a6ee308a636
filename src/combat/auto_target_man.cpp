#include "combat/auto_target_man.h"

namespace pq {

const TypeRegistration<AutoTargetMan> kAutoTargetManType;

}  // namespace pq
