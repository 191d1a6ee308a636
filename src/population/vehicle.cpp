#include "population/vehicle.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "population/path_builder.h"
#include "presentation/pool_man.h"

namespace pq {

void Vehicle::Reflect(TypeBuilder<Vehicle>& t) {
  t.Field("type", &Vehicle::type)
      .Field("ThePath", &Vehicle::ThePath)
      .Field("X", &Vehicle::X)
      .Field("V", &Vehicle::V)
      .Field("Target", &Vehicle::Target)
      .Field("LookHelper", &Vehicle::LookHelper)
      .Field("WhichWaypoint", &Vehicle::WhichWaypoint)
      .Field("TheRot", &Vehicle::TheRot)
      .Field("MoveSpeed", &Vehicle::MoveSpeed)
      .Field("TheMan", &Vehicle::TheMan)
      .Field("CarModels", &Vehicle::CarModels)
      .Field("IsDead", &Vehicle::IsDead)
      .Field("AttackTarget", &Vehicle::AttackTarget);
}

const TypeRegistration<Vehicle> kVehicleType;

void Vehicle::OnCreate() {
  std::vector<Health*> bodies;
  object().GetComponentsInChildren<Health>(bodies, true);
  for (Health* body : bodies) body->damaged.Add(this, &Vehicle::OnDamaged);
  if (Health* own = GetComponent<Health>()) own->died.Add(this, &Vehicle::OnDied);
}

void Vehicle::OnStart() {
  TheMan = Ref<GameManager>(GameManager::Find(scene()));
  if (CarModels.empty()) return;
  CarModels[size_t(engine().random().Range(0, int(CarModels.size())))]->SetActive(true);
}

void Vehicle::SetAttackTarget(Ref<SceneObject> attackTarget) {
  AttackTarget = attackTarget;
  if (type == Type::Cop && attackTarget) TheMan->wantedSystem->PoliceTurnedOn(attackTarget);
}

void Vehicle::DieAction() {
  if (IsDead) return;
  // Marked dead and on its way out before anything else: whatever is missing below, the wreck goes,
  // and it never pays twice. Each later step stands alone.
  IsDead = true;
  scene().Destroy(object());
  const Vec3 at = node().position();
  RunStep("heat for a police vehicle", [&] {
    if (type == Type::Cop && TheMan->IsThePlayer(AttackTarget)) TheMan->wantedSystem->AddLevel(1);
  });
  RunStep("dropped notes", [&] { TheMan->SpawnCash(at + Vec3(0, 2, 0), 10); });
  RunStep("explosion", [&] { TheMan->poolMan->ShowParticle(at, Env_Particle::EnvParticleType::Explosion); });
}

}  // namespace pq
