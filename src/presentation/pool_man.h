#pragma once
// The particle pool: ten copies of each effect made at start, moved and restarted on request, so no
// effect object is created or destroyed during play.

#include <vector>

#include "platform/scene/component.h"
#include "presentation/env_particle.h"

namespace pq {

class ParticleEffect;

class PoolMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "PoolMan";
  using Base = Component;
  using Elements = std::vector<Ref<SceneObject>>;
  static constexpr int kElementsPerType = 10;

  TemplateRef DustPref;
  Elements SpawnedDust;
  TemplateRef MetalPref;
  Elements SpawnedMetal;
  TemplateRef GlassPref;
  Elements SpawnedGlass;
  TemplateRef BloodPref;
  Elements SpawnedBlood;
  TemplateRef ExplosionPref;
  Elements SpawnedExplosion;
  TemplateRef WaterSplashPref;
  Elements SpawnedWaterSplash;

  // Fills the six element arrays, every element a switched-off child of the pool's node.
  void OnStart() override;

  // Shows the effect of that type at Pos; an unknown type shows dust.
  void ShowParticle(Vec3 Pos, Env_Particle::EnvParticleType Which);
  // Restarts the free element of `Which` with the highest index at Pos and keeps it busy until its
  // effect has played; shows nothing when every element is busy.
  void GetParticle(Vec3 Pos, const Elements& Which);

  static void Reflect(TypeBuilder<PoolMan>& t);

 private:
  Elements SpawnElements(const TemplateRef& effect);
  static bool IsFree(const Ref<SceneObject>& element, float now);
  void MarkBusy(SceneObject& element, float now);
  // Game seconds from a restart until the element's effects have played out.
  float PlayingTime(const SceneObject& element);

  std::vector<ParticleEffect*> effectsKept_;  // PlayingTime's list, kept so an impact allocates nothing
};

}  // namespace pq
