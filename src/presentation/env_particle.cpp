/*
 * Registers the component that holds a pool element's busy-until time.
 */
#include "presentation/env_particle.h"

namespace pq {

void Env_Particle::Reflect(TypeBuilder<Env_Particle>& t) { t.Field("UsedTimestamp", &Env_Particle::UsedTimestamp); }

const TypeRegistration<Env_Particle> kEnvParticleType;

}  // namespace pq
