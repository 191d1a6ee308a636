#include "presentation/pool_man.h"

namespace pq {

void PoolMan::Reflect(TypeBuilder<PoolMan>& t) {
  t.Field("DustPref", &PoolMan::DustPref)
      .Field("SpawnedDust", &PoolMan::SpawnedDust)
      .Field("MetalPref", &PoolMan::MetalPref)
      .Field("SpawnedMetal", &PoolMan::SpawnedMetal)
      .Field("GlassPref", &PoolMan::GlassPref)
      .Field("SpawnedGlass", &PoolMan::SpawnedGlass)
      .Field("BloodPref", &PoolMan::BloodPref)
      .Field("SpawnedBlood", &PoolMan::SpawnedBlood)
      .Field("ExplosionPref", &PoolMan::ExplosionPref)
      .Field("SpawnedExplosion", &PoolMan::SpawnedExplosion)
      .Field("WaterSplashPref", &PoolMan::WaterSplashPref)
      .Field("SpawnedWaterSplash", &PoolMan::SpawnedWaterSplash);
}

const TypeRegistration<PoolMan> kPoolManType;

PoolMan::Elements PoolMan::SpawnElements(const TemplateRef& effect) {
  Elements elements(kElementsPerType);
  for (Ref<SceneObject>& element : elements) {
    // The template's own position is kept as the position relative to the pool.
    SceneObject& copy = scene().Instantiate(effect, &node());
    copy.SetActive(false);
    element = Ref<SceneObject>(&copy);
  }
  return elements;
}

void PoolMan::OnStart() {
  SpawnedDust = SpawnElements(DustPref);
  SpawnedMetal = SpawnElements(MetalPref);
  SpawnedGlass = SpawnElements(GlassPref);
  SpawnedBlood = SpawnElements(BloodPref);
  SpawnedExplosion = SpawnElements(ExplosionPref);
  SpawnedWaterSplash = SpawnElements(WaterSplashPref);
}

void PoolMan::ShowParticle(Vec3 Pos, Env_Particle::EnvParticleType Which) {
  using Type = Env_Particle::EnvParticleType;
  switch (Which) {
    case Type::Metal: return GetParticle(Pos, SpawnedMetal);
    case Type::Glass: return GetParticle(Pos, SpawnedGlass);
    case Type::Blood: return GetParticle(Pos, SpawnedBlood);
    case Type::Explosion: return GetParticle(Pos, SpawnedExplosion);
    case Type::WaterSplash: return GetParticle(Pos, SpawnedWaterSplash);
    default: return GetParticle(Pos, SpawnedDust);
  }
}

void PoolMan::GetParticle(Vec3 Pos, const Elements& Which) {
  const float now = time().Now();
  SceneObject* chosen = nullptr;
  for (const Ref<SceneObject>& element : Which) {
    // A later free element replaces an earlier one: the highest free index wins.
    if (!element->activeSelf() || element->GetComponent<Env_Particle>()->UsedTimestamp < now) chosen = element.get();
  }
  if (!chosen) return;
  // Off, moved, on again: switching on restarts the effect where it now is.
  chosen->SetActive(false);
  chosen->node().SetPosition(Pos);
  chosen->SetActive(true);
}

}  // namespace pq
