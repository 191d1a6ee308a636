// Screen switching across one whole game over, frame by frame.

#include <gtest/gtest.h>

#include "economy/cash_man.h"
#include "law/gameover_screens.h"
#include "platform/view/ui.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

struct Screens {
  bool hud, gameOver, dead, arrested, cash;
  friend bool operator==(const Screens&, const Screens&) = default;
};
std::ostream& operator<<(std::ostream& o, const Screens& s) {
  return o << "hud " << s.hud << " gameover " << s.gameOver << " dead " << s.dead << " arrested " << s.arrested
           << " cash " << s.cash;
}

Screens Visible(GameWorld& w) {
  UiManager& ui = *w.hub().uiManager;
  return {ui.InGameUI->activeSelf(), ui.GameOverUI->activeSelf(), ui.DeadUI->activeSelf(), ui.ArrestedUI->activeSelf(),
          ui.cashMan->Holder->activeSelf()};
}

TEST(UiManager, OneWholeGameOver) {
  GameWorld w;
  UiManager& ui = *w.hub().uiManager;
  EXPECT_EQ(Visible(w), (Screens{true, false, false, false, true}));

  w.playerHealth().ChangeHealth(-1000, {});
  w.Step();
  EXPECT_EQ(Visible(w), (Screens{false, true, false, false, false}));
  EXPECT_EQ(ui.DeadReasonText->text, "WASTED");
  EXPECT_EQ(w.player().X, 0);

  // The banner stays for the whole death sequence; the bill comes the frame after the respawn.
  while (w.player().IsDead) {
    EXPECT_EQ(Visible(w), (Screens{false, true, false, false, false}));
    w.Step();
  }
  // The respawn happened in this frame's routines, after the screen switching ran.
  w.Step();
  EXPECT_EQ(Visible(w), (Screens{false, true, true, false, true}));
  Gameover_Hospital& bill = Required(ui.DeadUI->GetComponent<Gameover_Hospital>());
  EXPECT_FALSE(bill.PayBillBtn->interactable);
  EXPECT_EQ(bill.BillText->text, "0");
  EXPECT_EQ(ui.DeadReasonText->text, "WASTED");  // never cleared

  // The bill counts up to 100 as the indicators arrive; only then can it be paid.
  w.Advance(1.6);
  EXPECT_EQ(bill.Bill, 100);
  EXPECT_EQ(bill.BillText->text, "100");
  EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), -100);
  ASSERT_TRUE(bill.PayBillBtn->interactable);
  bill.PayBillBtn->Press();
  bill.PayBillBtn->Release();  // a click, bound in the scene to PayBill
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  w.Step();
  EXPECT_EQ(Visible(w), (Screens{true, false, true, false, true}));  // the bill screen is left as it was

  // A second death activates the screen again from 0.
  w.playerHealth().ChangeHealth(-1000, {});
  w.Step();
  while (w.player().IsDead) w.Step();
  w.Step();
  EXPECT_EQ(Visible(w), (Screens{false, true, true, false, true}));
  EXPECT_EQ(bill.Bill, 0);
  EXPECT_FALSE(bill.PayBillBtn->interactable);
}

}  // namespace
}  // namespace pq::test
