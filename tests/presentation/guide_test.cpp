/*
 * Checks how the guide turns the player's place, notes and balance into a next step, and how that
 * step reaches the screen as an arrow and a line of text. Each test builds its own unpopulated
 * world, sets preferences where it needs them, moves the player with PutPlayer and then reads the
 * guide or the scene objects it drives. Preferences that must hold from the start go in through
 * the world's setup callback.
 */
#include <gtest/gtest.h>

#include "platform/view/camera.h"
#include "presentation/guide.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

Guide& TheGuide(GameWorld& w) { return Required(w.Find("Guide").GetComponent<Guide>()); }

// The frames after the move let the guide work out its step, target and hint from the new place
// before a test reads them.
void PutPlayer(GameWorld& w, Vec3 at) {
  w.player().node().SetPosition(at);
  w.Step(2);
}

// Distance over the ground, leaving height out; it only feeds the failure message below.
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(Guide, PointsAtTheNextStepOfTheLoop) {
  using S = Guide::GuideStep;
  struct Case {
    const char* what;
    int balance;
    Vec3 player;
    bool pickUpNotes;  // walk over the loose notes by the square first
    S step;
    const char* targetName;  // the object pointed at
  };
  // Several steps share the target name "Glass", so the name alone cannot tell them apart: by the
  // bank it goes with ShootGlass, far off with ToBank, and inside a building with LeaveBuilding.
  // That is why both step and target are checked.
  for (const Case& c : {
           Case{"nothing carried, by the bank", 0, {2, 0.05f, 0}, false, S::ShootGlass, "Glass"},
           Case{"nothing carried, far off", 0, {-20, 0.05f, -4}, false, S::ToBank, "Glass"},
           Case{"notes carried", 0, {3, 0.05f, 6}, true, S::Deposit, "CashMachine"},
           Case{"the balance covers the bridge", 200, {0, 0.05f, 20}, false, S::PayBridge, "BridgeZone"},
           Case{"shut in the cell", 0, {-21, 0.15f, 22.2f}, false, S::ShootCellDoor, "CageDoor"},
           Case{"in the station's office, by the bars", 0, {-23, 0.15f, 19.6f}, false, S::LeaveBuilding, "Glass"},
           Case{"woken in the hospital", 0, {16, 0.15f, -12.5f}, false, S::LeaveBuilding, "Glass"},
       }) {
    SCOPED_TRACE(c.what);
    GameWorld w([&](GameWorld& g) {
      GameWorld::Unpopulated(g);
      g.engine().preferences().SetInt("TotalCash", c.balance);
    });
    PutPlayer(w, c.player);
    if (c.pickUpNotes) w.Advance(1.5);
    const Guide& guide = TheGuide(w);
    EXPECT_EQ(guide.Step, c.step);
    // The target is the named object nearest to it.
    const SceneObject* nearest = nullptr;
    float best = 1e9f;
    // The walk goes by component, so an object with several is met more than once; that is
    // harmless, as only a strictly smaller distance replaces the best.
    w.scene().ForEach<Component>([&](Component& any) {
      const SceneObject& o = any.object();
      if (o.name() != c.targetName) return;
      const float d = glm::distance(o.node().position(), guide.Target);
      if (d < best) best = d, nearest = &o;
    });
    ASSERT_NE(nearest, nullptr);
    EXPECT_LT(best, 0.01f) << "points " << Flat(guide.Target, c.player) << " m off";
  }
}

TEST(Guide, AHintComesUpOnceForEachStepAndFades) {
  GameWorld w(GameWorld::Unpopulated);
  Guide& guide = TheGuide(w);
  SceneObject& hint = w.Find("HintText");
  const UiText& text = Required(hint.GetComponent<UiText>());
  PutPlayer(w, {2, 0.05f, 0});
  ASSERT_TRUE(hint.activeSelf());
  EXPECT_EQ(text.text, "Shoot the glass door");
  // Half a second past HintSeconds the line is still up but partly transparent; a second later it
  // must be switched off.
  w.Advance(guide.HintSeconds + 0.5);
  EXPECT_TRUE(hint.activeSelf());
  EXPECT_LT(text.color.a, 1);  // fading
  w.Advance(1);
  EXPECT_FALSE(hint.activeSelf());
  // Away and back: the same step does not say it again.
  PutPlayer(w, {-20, 0.05f, -4});
  ASSERT_TRUE(hint.activeSelf());
  EXPECT_EQ(text.text, "Follow the arrow to a bank");
  w.Advance(guide.HintSeconds + 1.5);
  // The second hint has run out by now, so a line showing here could only be the first one said
  // again.
  PutPlayer(w, {2, 0.05f, 0});
  EXPECT_EQ(guide.Step, Guide::GuideStep::ShootGlass);
  EXPECT_FALSE(hint.activeSelf());
}

TEST(Guide, TheHintsPreferenceSwitchesTheLinesOffButNotTheArrow) {
  GameWorld w([](GameWorld& g) {
    GameWorld::Unpopulated(g);
    g.engine().preferences().SetInt(std::string(Guide::kHintsKey), 0);
  });
  PutPlayer(w, {2, 0.05f, 0});
  EXPECT_EQ(TheGuide(w).Step, Guide::GuideStep::ShootGlass);
  EXPECT_FALSE(w.Find("HintText").activeSelf());
  EXPECT_FALSE(w.Find("HintBack").activeSelf());
  EXPECT_TRUE(w.Find("GuideArrow").activeSelf());
  // The preference is picked up while the game runs. The step has not changed since the lines were
  // off, so its hint still counts as unsaid and comes up on the next frame.
  w.engine().preferences().SetInt(std::string(Guide::kHintsKey), 1);
  w.Step(1);
  EXPECT_TRUE(w.Find("HintText").activeSelf());
}

TEST(Guide, TheArrowStandsOverATargetOnScreenAndAtTheEdgeTowardsOneOffIt) {
  GameWorld w([](GameWorld& g) {
    GameWorld::Unpopulated(g);
    g.engine().preferences().SetInt("TotalCash", 200);  // the bridge's zone, far up the screen
  });
  const Guide& guide = TheGuide(w);
  const Camera& cam = Required(Camera::Main(w.scene()));
  const Node& arrow = w.Find("GuideArrow").node();
  const Screen screen = w.engine().screen();

  PutPlayer(w, {0, 0.05f, 0});
  ASSERT_EQ(guide.Step, Guide::GuideStep::PayBridge);
  Vec3 target = cam.WorldToScreenPoint(guide.Target + Vec3(0, guide.ArrowHeight, 0));
  // Screen y grows upwards, so a value above the height lies off the top. Without this the checks
  // below would not be testing the edge case.
  ASSERT_GT(target.y, float(screen.height));  // off the top
  Vec3 drawn = cam.WorldToScreenPoint(arrow.position());
  EXPECT_NEAR(drawn.x, target.x, 40);
  // Held at the top edge: at least EdgeMargin below it, but within 200 pixels of it.
  EXPECT_GE(drawn.y, float(screen.height) - 200);
  EXPECT_LE(drawn.y, float(screen.height) - guide.EdgeMargin);
  EXPECT_NEAR(arrow.eulerAngles().z, 0, 10);  // pointing up the screen

  PutPlayer(w, {0, 0.05f, 23});
  w.Advance(2);  // the camera catches up
  target = cam.WorldToScreenPoint(guide.Target + Vec3(0, guide.ArrowHeight, 0));
  ASSERT_LT(target.y, float(screen.height));
  drawn = cam.WorldToScreenPoint(arrow.position());
  EXPECT_NEAR(drawn.x, target.x, 1);
  EXPECT_GT(drawn.y, target.y);  // just over it
  EXPECT_LT(drawn.y, target.y + 60);
  // A half turn can read as 180 or -180 degrees, and the absolute value accepts both.
  EXPECT_NEAR(std::abs(arrow.eulerAngles().z), 180, 1);  // pointing down at it
}

}  // namespace
}  // namespace pq::test
