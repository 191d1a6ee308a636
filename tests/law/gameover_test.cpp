// The arrest bill: counting up while the heat stays off, then the way out of the cell.

#include <gtest/gtest.h>

#include "law/gameover_screens.h"
#include "law/wanted_system.h"
#include "platform/ui.h"
#include "population/npc.h"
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
  EXPECT_FALSE(bill.EscapeBtn->interactable);  // no advert to escape with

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

}  // namespace
}  // namespace pq::test
