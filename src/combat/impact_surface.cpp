/*
 * Picks a hit's effect by searching upwards from the struck object, so one surface on a parent
 * covers its children.
 */
#include "combat/impact_surface.h"

#include "platform/engine.h"

namespace pq {

const TypeRegistration<ImpactSurface> kImpactSurfaceType;

Env_Particle::EnvParticleType ImpactSurface::EffectOf(const SceneObject& hit) {
  const ImpactSurface* surface = hit.GetComponentInParent<ImpactSurface>();
  return surface ? surface->effect : Env_Particle::EnvParticleType::Dust;
}

}  // namespace pq
