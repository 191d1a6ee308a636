#include "buildings/npc_spawn.h"

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene/resources.h"
#include "population/npc.h"

namespace pq {

void NpcSpawn::Reflect(TypeBuilder<NpcSpawn>& t) {
  t.Field("TheNpc", &NpcSpawn::TheNpc).Field("Spawned", &NpcSpawn::Spawned).Field("Type", &NpcSpawn::Type);
}
void BankCash::Reflect(TypeBuilder<BankCash>& t) {
  t.Field("CashPref", &BankCash::CashPref)
      .Field("MaxCash", &BankCash::MaxCash)
      .Field("Pos", &BankCash::Pos)
      .Field("Spawned", &BankCash::Spawned);
}

const TypeRegistration<NpcSpawn> kNpcSpawnType;
const TypeRegistration<BankCash> kBankCashType;

void NpcSpawn::Spawn() {
  TheNpc = engine().resources().Load(kCharacterPath);
  SceneObject& person = scene().Instantiate(TheNpc, node().position(), node().rotation());
  Spawned = Ref<SceneObject>(&person);
  // Kept at its building: the population manager never moves it elsewhere.
  person.AddComponent<Npc>().IsNotRelocate = true;
  // Before the character's start, which picks the look and the weapon by type.
  Required(person.GetComponent<Character>()).characterType = Type;
}

void BankCash::Spawn() {
  Pos = Vec3(0);
  if (Spawned.empty()) Spawned.resize(size_t(std::max(MaxCash, 0)));
  for (int i = 0; i < MaxCash; ++i) {
    // A list set shorter than MaxCash grows rather than being read past its end.
    if (size_t(i) >= Spawned.size()) Spawned.resize(size_t(i) + 1);
    Ref<SceneObject>& slot = Spawned[size_t(i)];
    if (!slot) {
      SceneObject& note = scene().Instantiate(CashPref, &node());
      slot = Ref<SceneObject>(&note);
      if (PhysicsBody* body = note.GetComponent<PhysicsBody>()) body->isKinematic = true;
      note.node().SetLocalPosition(Pos);
    }
    Pos.x += kColumnStep;
    if (Pos.x > kRowEnd) {
      Pos.x = 0;
      Pos.z += kRowStep;
      if (Pos.z > kLayerEnd) {
        Pos.z = 0;
        Pos.y += kLayerStep;
      }
    }
  }
}

}  // namespace pq
