#pragma once
// What a bullet shows where it strikes, chosen by the thing it hit rather than by what kind of
// thing that is: people bleed, machines spark, glass splinters. A surface without one raises dust.

#include "platform/scene/component.h"
#include "presentation/env_particle.h"

namespace pq {

class ImpactSurface : public Component {
 public:
  static constexpr std::string_view kTypeName = "ImpactSurface";
  using Base = Component;

  Env_Particle::EnvParticleType effect = Env_Particle::EnvParticleType::Dust;

  // The effect for a hit on `hit`: the nearest surface on it or its ancestors decides.
  static Env_Particle::EnvParticleType EffectOf(const SceneObject& hit);

  static void Reflect(TypeBuilder<ImpactSurface>& t) { t.Field("effect", &ImpactSurface::effect); }
};

}  // namespace pq
