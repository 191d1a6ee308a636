#include "law/gameover_screens.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "economy/cash_man.h"
#include "law/wanted_system.h"
#include "law/world.h"
#include "platform/services/number_format.h"
#include "platform/view/ui.h"

namespace pq {

void GameoverScreen::Reflect(TypeBuilder<GameoverScreen>& t) {
  t.Field("BillText", &GameoverScreen::BillText)
      .Field("Bill", &GameoverScreen::Bill)
      .Field("cashMan", &GameoverScreen::cashMan)
      .Field("manager", &GameoverScreen::manager)
      .Field("PayBillBtn", &GameoverScreen::PayBillBtn)
      .Field("EscapeBtn", &GameoverScreen::EscapeBtn)
      .Field("PayHint", &GameoverScreen::PayHint)
      .Field("EscapeHint", &GameoverScreen::EscapeHint)
      .Method("PayBill", &GameoverScreen::PayBill)
      .Method("Escape", &GameoverScreen::Escape);
}

void Gameover_Hospital::Reflect(TypeBuilder<Gameover_Hospital>& t) {
  t.Method("EscapeRewarded", &Gameover_Hospital::EscapeRewarded);
}

void Gameover_Arrested::Reflect(TypeBuilder<Gameover_Arrested>& t) {
  t.Method("EscapeRewardedAd", &Gameover_Arrested::EscapeRewardedAd);
}

const TypeRegistration<GameoverScreen> kGameoverScreenType;
const TypeRegistration<Gameover_Hospital> kGameoverHospitalType;
const TypeRegistration<Gameover_Arrested> kGameoverArrestedType;

void GameoverScreen::ShowBill() { BillText->text = FormatN0(Bill, engine().device().numberCulture()); }

void GameoverScreen::ShowHints() {
  if (PayHint) PayHint->text = PayBillBtn->interactable ? kPayableHint : kCountingHint;
  if (EscapeHint) EscapeHint->text = EscapeBtn->interactable ? kEscapeHint : kNoAdvertHint;
}

void GameoverScreen::Activate() {
  PayBillBtn->interactable = false;
  CashMan& cash = *cashMan;
  // A game over while this bill is still open (a death in the cell or on the hospital steps) must
  // not listen a second time: every arrival would count twice and the bill would never read 100.
  if (!open_) cash.cashChange.Add(this, &GameoverScreen::updateBill);
  Bill = 0;
  open_ = true;
  ShowBill();
  // The balance is debited 100 in all, whatever it held; it may fall below 0.
  billBatch_ = cash.MultipleSpawnDeductCashUi(BillText->node().position(), 0.1f, kBillSteps, -kBillStep);
  cash.flows.billed += kBill;
  // Decided once: an advert that loads later does not turn the button on.
  EscapeBtn->interactable = false;
  RunStep("rewarded advert ready", [&] { EscapeBtn->interactable = manager->AdMan->CheckRewardedAvailable(); });
  ShowHints();
}

void GameoverScreen::updateBill(int Amount) {
  if (cashMan->arrivingBatch() != billBatch_) return;
  Bill -= Amount;
  ShowBill();
  OnBillStep();
  PayBillBtn->interactable = Bill == kBill;
  ShowHints();
}

void GameoverScreen::Close() {
  open_ = false;
  manager->TheP->failReason = Character::FailReason::None;
  cashMan->cashChange.Remove(this, &GameoverScreen::updateBill);
}

void GameoverScreen::PayBill() {
  if (open_) GameManager::RaiseLoopStep(scene(), LoopStep::BillPaid);
  Close();
  RunStep("release", [&] { OnPaid(); });
  manager->AdMan->ShowInterAd(1);
}

void GameoverScreen::AskForRewarded(Ads_Manager::RewardedType which) { manager->AdMan->ShowRewarded(which); }

void Gameover_Hospital::EscapeRewarded() { AskForRewarded(Ads_Manager::RewardedType::EscapeHospital); }

void Gameover_Arrested::EscapeRewardedAd() { AskForRewarded(Ads_Manager::RewardedType::EscapePolice); }

void GameoverScreen::Escape() {
  if (!open_) return;  // a late or second reward must not refund a bill that is already closed
  CashMan& cash = *cashMan;
  cash.MultipleSpawnCashUi(BillText->node().position(), 0.1f, kBillSteps, kBillStep);
  cash.flows.refunded += kBill;
  Close();  // before the refund arrives, so it does not count on the bill
}

void Gameover_Arrested::OnBillStep() { manager->wantedSystem->ResetLevels(); }

void Gameover_Arrested::OnPaid() { manager->policeStationMan->Released(Ref<Node>(&manager->TheP->node())); }

}  // namespace pq
