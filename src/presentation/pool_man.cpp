#include "presentation/pool_man.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/view/particles.h"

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
  // A type without its template keeps empty entries and shows nothing; the other types still fill.
  if (!effect) return elements;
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
    if (IsFree(element, now)) chosen = element.get();
  }
  if (!chosen) return;
  // Off, moved, on again: switching on restarts the effect where it now is.
  chosen->SetActive(false);
  chosen->node().SetPosition(Pos);
  chosen->SetActive(true);
  MarkBusy(*chosen, now);
}

bool PoolMan::IsFree(const Ref<SceneObject>& element, float now) {
  const SceneObject* e = element.get();
  if (!e) return false;  // gone: nothing left to show
  if (!e->activeSelf()) return true;
  // Without the bookkeeping component nothing says how long it plays, so it is never busy.
  const Env_Particle* record = e->GetComponent<Env_Particle>();
  return !record || record->UsedTimestamp < now;
}

void PoolMan::MarkBusy(SceneObject& element, float now) {
  Env_Particle* record = element.GetComponent<Env_Particle>();
  if (!record) return;
  record->UsedTimestamp = now + PlayingTime(element);
}

float PoolMan::PlayingTime(const SceneObject& element) {
  std::vector<ParticleEffect*>& effects = effectsKept_;
  effects.clear();
  element.GetComponentsInChildren<ParticleEffect>(effects);
  // An effect plays for its duration or until its last particle dies, whichever is later; the
  // particles all leave at the start.
  float longest = 0;
  for (const ParticleEffect* effect : effects) longest = std::max({longest, effect->duration, effect->lifetime});
  return longest;
}

}  // namespace pq
