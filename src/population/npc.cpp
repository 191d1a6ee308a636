#include "population/npc.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "population/path_builder.h"

namespace pq {

void Npc::Reflect(TypeBuilder<Npc>& t) {
  t.Field("ThePath", &Npc::ThePath)
      .Field("X", &Npc::X)
      .Field("V", &Npc::V)
      .Field("Target", &Npc::Target)
      .Field("WhichWaypoint", &Npc::WhichWaypoint)
      .Field("TheRot", &Npc::TheRot)
      .Field("IsReversePath", &Npc::IsReversePath)
      .Field("TheMan", &Npc::TheMan)
      .Field("IsNotRelocate", &Npc::IsNotRelocate)
      .Field("AttackTarget", &Npc::AttackTarget);
}

const TypeRegistration<Npc> kNpcType;

void Npc::OnCreate() {
  if (Health* health = GetComponent<Health>()) health->damaged.Add(this, &Npc::OnDamaged);
}

void Npc::SetAttackTarget(Ref<SceneObject> Which) {
  AttackTarget = Which;
  const Character* self = GetComponent<Character>();
  if (!self || self->characterType != Character::CharacterType::Cop || !Which) return;
  TheMan->wantedSystem->PoliceTurnedOn(Which);
}

}  // namespace pq
