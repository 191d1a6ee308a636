#include "economy/stacking.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "core/ui_manager.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "platform/camera.h"

namespace pq {

void Stacking::Reflect(TypeBuilder<Stacking>& t) {
  t.Field("StackPos", &Stacking::StackPos).Field("Stack", &Stacking::Stack).Field("gameManager", &Stacking::gameManager);
}

const TypeRegistration<Stacking> kStackingType;

void Stacking::OnStart() {
  gameManager = Ref<GameManager>(GameManager::Find(scene()));
}

bool Stacking::MayTake(const Ref<SceneObject>& note) const {
  if (Required(GetComponentInParent<Health>())._Health <= 0) return false;
  if (Required(GetComponentInParent<Character>()).RespawnTimestamp > time().Now()) return false;
  if (int(Stack.size()) >= kMaxNotes) return false;
  const CashObj& cash = Required(note->GetComponent<CashObj>());
  return !cash.IsCollecting && cash.CanCollect();
}

Vec3 Stacking::PlaceOfTop() const {
  if (Stack.size() == 1) return Vec3(0);
  // Each place derives from the note below, so a note taken after one was sent away gets that
  // note's place. Heights add up in floats: ten additions of 0.2 pass 2.0, which makes columns of
  // ten.
  const Vec3 below = Required(Stack[Stack.size() - 2]->GetComponent<CashObj>()).collectPos;
  const float height = below.y + kNoteHeight;
  if (height > kColumnHeight) return Vec3(below.x, 0, below.z - kColumnSpacing);
  return Vec3(below.x, height, below.z);
}

bool Stacking::AddStack(Ref<SceneObject> Which) {
  if (!MayTake(Which)) return false;
  Stack.push_back(Which);
  Which->node().SetParent(&StackPos->node(), true);
  Required(Which->GetComponent<CashObj>()).Collect(PlaceOfTop());
  return true;
}

void Stacking::RemoveStack(Ref<SceneObject> Target, SpendMoney How, Ref<SpendCash> SpendTarget) {
  if (Stack.empty()) return;
  const Ref<SceneObject> note = Stack.back();
  note->node().SetParent(nullptr, true);
  // With no parent it turns square to the world and glides through world space.
  Required(note->GetComponent<CashObj>()).Collect(Target->node().position());
  Stack.pop_back();
  StartRoutine(SpendStack(1, note, How, SpendTarget));
}

Routine Stacking::SpendStack(float _T, Ref<SceneObject> Target, SpendMoney How, Ref<SpendCash> SpendTarget) {
  co_await Wait(_T);
  if (How == SpendMoney::Spend) {
    SpendTarget->Spend(CashObj::kValue);
  } else if (How == SpendMoney::Save) {
    const Vec3 screen = Required(Camera::Main(scene())).WorldToScreenPoint(Target->node().position());
    gameManager->uiManager->cashMan->SpawnCashUI(screen, CashObj::kValue);
  }
  scene().Destroy(*Target);
}

void Stacking::ReleaseMoney() {
  for (const Ref<SceneObject>& note : Stack) Required(note->GetComponent<CashObj>()).Release();
  Stack.clear();
}

}  // namespace pq
