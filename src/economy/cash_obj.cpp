#include "economy/cash_obj.h"

#include <algorithm>

#include "core/character.h"
#include "core/game_manager.h"
#include "economy/cash_man.h"
#include "platform/physics.h"

namespace pq {

void CashObj::Reflect(TypeBuilder<CashObj>& t) {
  t.Field("collectPos", &CashObj::collectPos)
      .Field("SpawnedTimestamp", &CashObj::SpawnedTimestamp)
      .Field("IsCollecting", &CashObj::IsCollecting);
}

const TypeRegistration<CashObj> kCashObjType;
const TypeRegistration<CashMove> kCashMoveType;

void CashObj::OnCreate() {
  const GameManager* hub = GameManager::Find(scene());
  cashMan_ = hub ? hub->cashMan : Ref<CashMan>();
  if (CashMan* cash = cashMan_.get()) cash->flows.notesCreated += kValue;
}

void CashObj::OnDestroy() {
  if (booked_) return;
  if (CashMan* cash = cashMan_.get()) cash->flows.notesLost += kValue;
}

void CashObj::OnStart() {
  SpawnedTimestamp = time().Now();
  StartRoutine(Delete());
}

bool CashObj::IsLoose() const {
  // Carried (parented), in flight (kinematic) or in a vault (both) is not.
  return !node().parent() && !Required(GetComponent<PhysicsBody>()).isKinematic;
}

void CashObj::OnFrame() {
  // Nothing alive reaches that deep: whoever follows it there drowns first. Booked as lost, as it
  // would have been when its time ran out.
  if (node().position().y < Character::kFallHeight && IsLoose()) scene().Destroy(object());
}

Routine CashObj::Delete() {
  co_await Wait(kLooseLifetime);
  if (IsLoose()) scene().Destroy(object());
}

void CashObj::Collect(Vec3 CollectPos) {
  Required(GetComponent<PhysicsBody>()).isKinematic = true;
  Required(GetComponentInChildren<BoxShape>()).SetEnabled(false);
  node().SetLocalEulerAngles(Vec3(0));
  collectPos = CollectPos;
  IsCollecting = true;
  object().AddComponent<CashMove>();  // one per call; an earlier mover may still run
}

void CashObj::Release() {
  Required(GetComponent<PhysicsBody>()).isKinematic = false;
  Required(GetComponentInChildren<BoxShape>()).SetEnabled(true);
  node().SetParent(nullptr, true);
  IsCollecting = false;
  StartRoutine(Delete());
}

void CashMove::OnFrame() {
  T += time().deltaTime;
  if (T > 1) scene().Destroy(*this);  // at the end of the frame; this tick still moves
  const CashObj& note = Required(GetComponent<CashObj>());
  if (!note.IsCollecting) return;
  const float k = std::clamp(time().deltaTime * 5, 0.0f, 1.0f);
  const Vec3 at = node().localPosition();
  node().SetLocalPosition(at + (note.collectPos - at) * k);
}

}  // namespace pq
