// The arrest bill: counting up while the heat stays off, then the way out of the cell.

#include <gtest/gtest.h>

#include <vector>

#include "combat/item.h"
#include "core/ui_manager.h"
#include "law/gameover_screens.h"
#include "law/wanted_system.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "support/game_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

TEST(Gameover, TheArrestBillKeepsTheHeatOffAndPayingLetsThePlayerOut) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 30); });
  SceneObject& cop = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {5, 0.05f, 5},
                                           kIdentityRotation);
  Required(cop.GetComponent<Character>()).characterType = Character::CharacterType::Cop;
  cop.AddComponent<Npc>();
  w.Step();
  w.playerHealth().ChangeHealth(-1000, Ref<SceneObject>(&cop));
  while (w.player().IsDead) w.Step();
  w.Step();
  Gameover_Arrested& bill = Required(w.hub().uiManager->ArrestedUI->GetComponent<Gameover_Arrested>());
  ASSERT_TRUE(bill.object().activeSelf());
  EXPECT_TRUE(bill.EscapeBtn->interactable);  // the house network had a rewarded advert ready

  w.Advance(0.7);  // the first arrivals
  w.hub().wantedSystem->WantedLevel = 2;
  w.Advance(0.2);
  EXPECT_EQ(w.hub().wantedSystem->WantedLevel, 0);  // every bill step clears it
  EXPECT_FALSE(bill.PayBillBtn->interactable);       // not yet 100
  w.Advance(0.8);
  EXPECT_EQ(bill.Bill, 100);
  EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), -70);
  bill.PayBillBtn->Press();
  bill.PayBillBtn->Release();
  const Node& released = w.Find("ReleasedPos").node();
  EXPECT_NEAR(glm::distance(w.player().node().position(), released.position()), 0, 1e-3f);
  EXPECT_NEAR(glm::dot(w.player().node().forward(), released.forward()), 1, 1e-4f);
  w.input().Press(Key::W);
  const Vec3 before = w.player().node().position();
  w.Advance(0.5);
  EXPECT_GT(glm::distance(w.player().node().position(), before), 1.5f);  // walks out normally at once
}

TEST(Gameover, BustedFromTheCopsBulletToTheWayOutOfTheCellFrameByFrame) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 250); });
  SceneObject& cop = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {0, 0.05f, 5},
                                           EulerToQuat({0, 180, 0}));  // facing the player
  Character& copCharacter = Required(cop.GetComponent<Character>());
  copCharacter.characterType = Character::CharacterType::Cop;
  cop.AddComponent<Npc>();
  w.Advance(0.5);
  UiManager& ui = *w.hub().uiManager;
  Character& p = w.player();
  const Node& cell = w.Find("Cell").node();

  // One bullet of the cop's is the last blow.
  w.playerHealth()._Health = 5;
  Item& gun = Required(copCharacter.ActiveItem->GetComponent<Item>());
  gun.Muzzle->LookAt(p.node().position() + Vec3(0, 1.1f, 0));
  copCharacter.UseItem();
  for (int frame = 0; frame < 60 && !p.IsDead; ++frame) w.Step();
  ASSERT_TRUE(p.IsDead);
  EXPECT_EQ(p.Attacker.get(), &cop);
  EXPECT_EQ(p.failReason, Character::FailReason::Arrested);
  const double caughtAt = w.time().gameTime;

  // "BUSTED" at half speed for three seconds of game time; then the player is in the cell.
  w.Step();
  while (p.IsDead) {
    EXPECT_EQ(ui.DeadReasonText->text, "BUSTED");
    EXPECT_TRUE(ui.GameOverUI->activeSelf());
    EXPECT_FALSE(ui.InGameUI->activeSelf());
    EXPECT_FALSE(ui.ArrestedUI->activeSelf());
    EXPECT_EQ(w.time().timeScale, 0.5f);
    w.Step();
  }
  EXPECT_NEAR(w.time().gameTime - caughtAt, 3.0, 1.0 / 120 + 1e-6);
  EXPECT_EQ(w.time().timeScale, 1);
  EXPECT_NEAR(glm::distance(p.node().position(), cell.position()), 0, 0.05f);
  EXPECT_EQ(w.playerHealth()._Health, 100);
  ASSERT_FALSE(w.engine().analytics().events().empty());
  EXPECT_EQ(w.engine().analytics().events().back().name, "Busted");
  EXPECT_EQ(w.hub().deaths.busted, 1);
  EXPECT_EQ(w.hub().deaths.wasted, 0);

  // The arrest bill opens the next frame and counts up ten at a time; only 100 can be paid.
  w.Step();
  Gameover_Arrested& bill = Required(ui.ArrestedUI->GetComponent<Gameover_Arrested>());
  ASSERT_TRUE(ui.ArrestedUI->activeSelf());
  EXPECT_FALSE(ui.DeadUI->activeSelf());
  EXPECT_EQ(bill.BillText->text, "0");
  // The buttons say what they do: a grey PAY that it is counting, ESCAPE that an advert pays.
  EXPECT_EQ(bill.EscapeHint->text, GameoverScreen::kEscapeHint);
  std::vector<int> steps;
  for (int frame = 0; frame < 180 && bill.Bill < 100; ++frame) {
    EXPECT_FALSE(bill.PayBillBtn->interactable);
    EXPECT_EQ(bill.PayHint->text, GameoverScreen::kCountingHint);
    w.Step();
    if (bill.Bill > 0 && (steps.empty() || steps.back() != bill.Bill)) steps.push_back(bill.Bill);
  }
  EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(bill.BillText->text, "100");
  EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), 150);
  EXPECT_NEAR(glm::distance(p.node().position(), cell.position()), 0, 0.05f);  // still locked in

  // Paying lets the player out; the next frame the HUD is back.
  ASSERT_TRUE(bill.PayBillBtn->interactable);
  EXPECT_EQ(bill.PayHint->text, GameoverScreen::kPayableHint);
  bill.PayBillBtn->Press();
  bill.PayBillBtn->Release();
  EXPECT_EQ(p.failReason, Character::FailReason::None);
  EXPECT_NEAR(glm::distance(p.node().position(), w.Find("ReleasedPos").node().position()), 0, 1e-3f);
  w.Step();
  EXPECT_TRUE(ui.InGameUI->activeSelf());
  EXPECT_FALSE(ui.GameOverUI->activeSelf());
}

// The bill is read over whatever floor the player wakes on (the hospital's is white): every text
// of both screens lies on a dark, nearly opaque card that is drawn before it.
TEST(Gameover, EveryTextOfABillLiesOnADarkCard) {
  GameWorld w;
  for (SceneObject* screen : {w.hub().uiManager->DeadUI.get(), w.hub().uiManager->ArrestedUI.get()}) {
    SCOPED_TRACE(screen->name());
    std::vector<UiImage*> images;
    screen->GetComponentsInChildren(images, true);
    ASSERT_FALSE(images.empty());
    const UiImage& card = *images.front();  // the first drawn
    EXPECT_GE(card.color.a, 0.85f);
    EXPECT_LE(card.color.r + card.color.g + card.color.b, 0.5f);
    std::vector<UiText*> texts;
    screen->GetComponentsInChildren(texts, true);
    EXPECT_EQ(texts.size(), 6u);  // title, bill, two captions, two hints
    for (const UiText* text : texts) {
      SCOPED_TRACE(text->object().name());
      const Vec2 inside = glm::abs(text->screenCenter() - card.screenCenter()) + text->screenSize() * 0.5f;
      EXPECT_LE(inside.x, card.screenSize().x * 0.5f);
      EXPECT_LE(inside.y, card.screenSize().y * 0.5f);
    }
  }
}

// A second game over while the bill is still counting or waiting to be paid: the screen counts each
// arrival once, so the bill reads 100 and can be paid, and the bills after it are 100 too.
TEST(Gameover, DyingAgainBeforePayingLeavesABillOfOneHundredThatCanBePaid) {
  struct Case {
    bool caught;
    double secondDeathAfter;  // game seconds after the first bill opened
  };
  for (auto [caught, after] : {Case{false, 0.7}, Case{true, 0.7}, Case{false, 2.0}, Case{true, 2.0}}) {
    SCOPED_TRACE(testing::Message() << (caught ? "arrest" : "hospital") << " bill, again after " << after << " s");
    GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 500); });
    const auto step = [&] { w.Step(); };
    GameoverScreen& first = DieAndOpenTheBill(w, caught, step);
    w.Advance(after);
    GameoverScreen& bill = DieAndOpenTheBill(w, caught, step);
    ASSERT_EQ(&bill, &first);
    std::vector<int> shown;
    for (int frame = 0; frame < 180 && shown.size() < 12; ++frame) {
      w.Step();
      if (bill.Bill > 0 && (shown.empty() || shown.back() != bill.Bill)) shown.push_back(bill.Bill);
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), 300);  // each game over took its 100
    ASSERT_TRUE(bill.PayBillBtn->interactable);
    Click(*bill.PayBillBtn);
    EXPECT_EQ(w.player().failReason, Character::FailReason::None);

    // The next bill of the same screen counts once too.
    DieAndOpenTheBill(w, caught, step);
    w.Advance(2);
    EXPECT_EQ(bill.Bill, 100);
    EXPECT_EQ(bill.BillText->text, "100");
    EXPECT_TRUE(bill.PayBillBtn->interactable);
    EXPECT_EQ(w.engine().preferences().GetInt("TotalCash"), 200);
  }
}

}  // namespace
}  // namespace pq::test
