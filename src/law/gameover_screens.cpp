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
      .Method("PayBill", &GameoverScreen::PayBill)
      .Method("Escape", &GameoverScreen::Escape);
}

const TypeRegistration<GameoverScreen> kGameoverScreenType;
const TypeRegistration<Gameover_Hospital> kGameoverHospitalType;
const TypeRegistration<Gameover_Arrested> kGameoverArrestedType;

void GameoverScreen::ShowBill() { BillText->text = FormatN0(Bill, engine().device().numberCulture()); }

void GameoverScreen::Activate() {
  PayBillBtn->interactable = false;
  CashMan& cash = *cashMan;
  cash.cashChange.Add(this, &GameoverScreen::updateBill);
  Bill = 0;
  ShowBill();
  // The balance is debited 100 in all, whatever it held; it may fall below 0.
  cash.MultipleSpawnDeductCashUi(BillText->node().position(), 0.1f, 10, -10);
  // This build has no advertising service, so a rewarded advert is never ready to escape with.
  EscapeBtn->interactable = false;
}

void GameoverScreen::updateBill(int Amount) {
  Bill -= Amount;
  ShowBill();
  OnBillStep();
  PayBillBtn->interactable = Bill == kBill;
}

void GameoverScreen::Close() {
  manager->TheP->failReason = Character::FailReason::None;
  cashMan->cashChange.Remove(this, &GameoverScreen::updateBill);
}

void GameoverScreen::PayBill() {
  Close();
  OnPaid();
}

void GameoverScreen::Escape() {
  cashMan->MultipleSpawnCashUi(BillText->node().position(), 0.1f, 10, 10);
  Close();  // before the refund arrives, so it does not count on the bill
}

void Gameover_Arrested::OnBillStep() { manager->wantedSystem->ResetLevels(); }

void Gameover_Arrested::OnPaid() { manager->policeStationMan->Released(Ref<Node>(&manager->TheP->node())); }

}  // namespace pq
