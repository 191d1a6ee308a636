#include "law/gameover_screens.h"

#include "core/game_manager.h"
#include "economy/cash_man.h"
#include "platform/number_format.h"
#include "platform/ui.h"

namespace pq {

void GameoverScreen::Reflect(TypeBuilder<GameoverScreen>& t) {
  t.Field("BillText", &GameoverScreen::BillText)
      .Field("Bill", &GameoverScreen::Bill)
      .Field("cashMan", &GameoverScreen::cashMan)
      .Field("manager", &GameoverScreen::manager)
      .Field("PayBillBtn", &GameoverScreen::PayBillBtn)
      .Field("EscapeBtn", &GameoverScreen::EscapeBtn);
}

const TypeRegistration<GameoverScreen> kGameoverScreenType;
const TypeRegistration<Gameover_Hospital> kGameoverHospitalType;
const TypeRegistration<Gameover_Arrested> kGameoverArrestedType;

void GameoverScreen::Activate() {
  PayBillBtn->interactable = false;
  Bill = 0;
  BillText->text = FormatN0(Bill, engine().device().numberCulture());
}

}  // namespace pq
