/*
 * Defines the object that registers PathMan as a type.
 */
#include "population/path_man.h"

namespace pq {

const TypeRegistration<PathMan> kPathManType;

}  // namespace pq
