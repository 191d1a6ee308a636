#include "economy/stacking.h"

#include <algorithm>
#include <utility>

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "core/ui_manager.h"
#include "economy/cash_man.h"
#include "economy/cash_obj.h"
#include "economy/spend_cash.h"
#include "platform/view/camera.h"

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
  const Character& carrier = Required(GetComponentInParent<Character>());
  if (carrier.IsDead || carrier.RespawnTimestamp > time().Now()) return false;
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
  // Booked as sent before anything that may fail: from here on the note is owed somewhere.
  Stack.pop_back();
  sent_.push_back({note, How, SpendTarget});
  StartRoutine(SpendStack(1, note, How, SpendTarget));
  if (How == SpendMoney::Save) NoteDeposited(Target);
  note->node().SetParent(nullptr, true);
  // With no parent it turns square to the world and glides through world space.
  Required(note->GetComponent<CashObj>()).Collect(Target->node().position());
}

void Stacking::NoteDeposited(const Ref<SceneObject>& machine) {
  const float now = time().Now();
  const bool sameVisit = lastDepositInto_ && machine == lastDepositInto_ && now - lastDepositAt_ < kDepositVisitGap;
  lastDepositInto_ = machine;
  lastDepositAt_ = now;
  if (!sameVisit) GameManager::RaiseLoopStep(scene(), LoopStep::Deposit);
}

Routine Stacking::SpendStack(float _T, Ref<SceneObject> Target, SpendMoney, Ref<SpendCash>) {
  co_await Wait(_T);
  const auto it = std::find_if(sent_.begin(), sent_.end(), [&](const SentNote& s) { return s.note == Target; });
  if (it == sent_.end()) co_return;  // settled already
  const SentNote sent = *it;
  sent_.erase(it);
  Settle(sent, true);
}

void Stacking::Settle(const SentNote& sent, bool flying) {
  // Whatever happens below, the note itself is gone at the end of the frame, its value booked.
  if (SceneObject* note = sent.note.get()) {
    if (CashObj* cash = note->GetComponent<CashObj>()) cash->MarkBooked();
    scene().Destroy(*note);
  }
  if (sent.how == SpendMoney::Spend) {
    if (SpendCash* zone = sent.zone.get()) {
      zone->Spend(CashObj::kValue);
      return;
    }
    // The zone itself is gone: the note goes to the balance rather than nowhere.
  }
  CashMan* cash = nullptr;
  if (const GameManager* hub = gameManager.get())
    if (const UiManager* ui = hub->uiManager.get()) cash = ui->cashMan.get();
  const Camera* camera = Camera::Main(scene());
  const SceneObject* note = sent.note.get();
  if (!flying || !cash || !camera || !note) {
    if (cash) {
      cash->AddToBalance(CashObj::kValue);
    } else {
      (void)AddToBalance(engine().preferences(), CashObj::kValue);  // no cash manager: no economy to book in
    }
    return;
  }
  cash->SpawnCashUI(camera->WorldToScreenPoint(note->node().position()), CashObj::kValue);
}

void Stacking::SettleAll() {
  const std::vector<SentNote> owed = std::exchange(sent_, {});
  for (const SentNote& sent : owed) engine().Guarded(*this, "settling a sent note", [&] { Settle(sent, false); });
}

int Stacking::NotesInFlightTo(const SpendCash& zone) const {
  return int(std::count_if(sent_.begin(), sent_.end(), [&](const SentNote& s) {
    return s.how == SpendMoney::Spend && s.zone.get() == &zone;
  }));
}

void Stacking::ReleaseMoney() {
  for (const Ref<SceneObject>& note : Stack) Required(note->GetComponent<CashObj>()).Release();
  Stack.clear();
}

}  // namespace pq
