// HUD layout in windows of any size, and mouse and touch presses routed to buttons and the stick.

#include <gtest/gtest.h>

#include "platform/view/hud_layout.h"
#include "platform/view/pointer_router.h"
#include "platform/view/camera.h"
#include "support/game_world.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

struct AnchorCase {
  const char* what;
  Vec2 reference;  // centre in the 1280×720 reference
  Vec2 window;
  Anchor anchor;
  Vec2 expected;  // centre in the window
};

TEST(HudLayout, AnchorsByThirdsAndScalesByHeight) {
  const AnchorCase cases[] = {
      {"left stays left", {150, 680}, {1920, 1080}, Anchor::Left, {225, 1020}},
      {"right keeps its gap to the right edge", {1150, 680}, {2560, 720}, Anchor::Right, {2430, 680}},
      {"middle keeps its offset from the centre", {760, 220}, {1920, 1080}, Anchor::Center, {1140, 330}},
      {"reference size is the identity", {520, 220}, {1280, 720}, Anchor::Center, {520, 220}},
      {"narrow window squeezes the right side in", {1120, 150}, {960, 720}, Anchor::Right, {800, 150}},
  };
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorld world;
    SceneObject& o = world.Create("w", {c.reference.x, c.reference.y, 0});
    o.AddComponent<Canvas>();
    UiImage& image = o.AddComponent<UiImage>();
    const HudLayout layout(c.window);
    EXPECT_EQ(layout.AnchorOf(image), c.anchor);
    const HudRect r = layout.Place(image);
    EXPECT_NEAR(r.center.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(r.center.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(r.size.x, image.size.x * c.window.y / 720, 1e-3f);
    // Back through the same anchor lands on the reference point again.
    const Vec2 back = layout.ToReference(r.center, c.anchor);
    EXPECT_NEAR(back.x, c.reference.x, 1e-3f);
    EXPECT_NEAR(back.y, c.reference.y, 1e-3f);
  }
}

TEST(HudLayout, SignsInTheWorldAreDrawnUnderTheHudWhateverTheirSortOrder) {
  TestWorld world;
  const auto canvas = [&](const char* name, int sortOrder, bool worldSpace) -> UiText& {
    SceneObject& o = world.Create(name, {640, 700, 0});
    Canvas& c = o.AddComponent<Canvas>();
    c.sortOrder = sortOrder;
    c.worldSpace = worldSpace;
    UiText& text = o.AddComponent<UiText>();
    text.text = name;
    return text;
  };
  canvas("price sign", 5, true);
  canvas("balance", 0, false);
  canvas("bill", 2, false);
  canvas("bar over a head", -1, true);
  std::vector<std::string> order;
  ForEachVisibleWidget(world.scene(), [&](UiElement& e) { order.push_back(static_cast<UiText&>(e).text); });
  EXPECT_EQ(order, (std::vector<std::string>{"bar over a head", "price sign", "balance", "bill"}));
}

TEST(HudLayout, ASignInTheWorldThatWouldFallOnTheHudIsNotDrawn) {
  TestWorld world;  // 1280×720; the camera at the origin looks down +z, so 10 m ahead is mid-screen
  world.Create("camera", {0, 0, 0}).AddComponent<Camera>();
  const auto text = [&](const char* name, Vec3 at, bool worldSpace, Vec2 size = {100, 30}) {
    SceneObject& o = world.Create(name, at);
    o.AddComponent<Canvas>().worldSpace = worldSpace;
    UiText& t = o.AddComponent<UiText>();
    t.text = name;
    t.size = size;
  };
  text("balance", {640, 360, 0}, false);
  text("flash", {640, 360, 0}, false, {1280, 720});
  text("price under the balance", {0, 0, 10}, true);
  text("price beside it", {3, 0, 10}, true);
  std::vector<std::string> drawn;
  ForEachDrawnWidget(world.scene(), HudLayout({1280, 720}),
                          [&](UiElement& e) { drawn.push_back(static_cast<UiText&>(e).text); });
  EXPECT_EQ(drawn, (std::vector<std::string>{"price beside it", "balance", "flash"}));
}

// Bars over two heads, one behind the other from where the camera stands: the nearer one reads,
// whichever was made first; a bar clear of both shows too.
TEST(HudLayout, OfTwoSignsInTheWorldThatWouldOverlapOnlyTheNearerIsDrawn) {
  for (const bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "the nearer made first" : "the farther made first");
    TestWorld world;
    world.Create("camera", {0, 0, 0}).AddComponent<Camera>();
    const auto bar = [&](const char* name, Vec3 at) {
      SceneObject& o = world.Create(name, at);
      o.AddComponent<Canvas>().worldSpace = true;
      UiText& t = o.AddComponent<UiText>();
      t.text = name;
      t.size = {80, 20};
    };
    if (nearFirst) bar("near", {0, 0, 6});
    bar("far", {0.1f, 0.05f, 12});
    if (!nearFirst) bar("near", {0, 0, 6});
    bar("apart", {4, 0, 12});
    std::vector<std::string> drawn;
    ForEachDrawnWidget(world.scene(), HudLayout({1280, 720}),
                            [&](UiElement& e) { drawn.push_back(static_cast<UiText&>(e).text); });
    EXPECT_EQ(drawn, (std::vector<std::string>{"near", "apart"}));
  }
}

TEST(HudLayout, AFullScreenFlashStretchesToTheWindow) {
  TestWorld world;
  SceneObject& o = world.Create("flash", {640, 360, 0});
  o.AddComponent<Canvas>();
  UiImage& image = o.AddComponent<UiImage>();
  image.size = {1280, 720};
  const HudRect r = HudLayout({2560, 1080}).Place(image);
  EXPECT_NEAR(r.center.x, 1280, 1e-3f);
  EXPECT_NEAR(r.size.x, 2560, 1e-3f);
  EXPECT_NEAR(r.size.y, 1080, 1e-3f);
}

// A canvas with one button on the right, as the fire button sits, and its events counted.
class ButtonPress : public testing::Test {
 protected:
  ButtonPress() {
    SceneObject& hud = world_.Create("hud");
    hud.AddComponent<Canvas>();
    SceneObject& b = world_.Create("button", {1120, 150, 0}, &hud.node());
    button_ = &b.AddComponent<UiButton>();
    button_->size = {140, 140};
    button_->onPress.AddListener([this] { ++presses_; });
    button_->onRelease.AddListener([this] { ++releases_; });
    button_->onClick.AddListener([this] { ++clicks_; });
    world_.Step();
  }
  void Send(PointerPhase phase, Vec2 pixel, int32_t id = kMousePointer) {
    router_.Handle(world_.scene(), layout_, nullptr, false, PointerEvent{phase, id, pixel});
  }
  // The button's centre as drawn in the window.
  Vec2 Center() const { return layout_.Place(*button_).center; }

  TestWorld world_;
  HudLayout layout_{Vec2(1920, 1080)};
  PointerRouter router_;
  UiButton* button_ = nullptr;
  int presses_ = 0, releases_ = 0, clicks_ = 0;
};

TEST_F(ButtonPress, APressAndReleaseOverTheButtonFireAllThreeEvents) {
  Send(PointerPhase::Down, Center() + Vec2(60, -60));  // near a corner, still inside at this scale
  EXPECT_TRUE(button_->pressed());
  Send(PointerPhase::Up, Center());
  EXPECT_EQ(presses_, 1);
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(clicks_, 1);
  EXPECT_FALSE(button_->pressed());
}

TEST_F(ButtonPress, ReleasingElsewhereIsNoClickAndMissingItFiresNothing) {
  Send(PointerPhase::Down, Center());
  Send(PointerPhase::Move, Center() - Vec2(400, 0));
  Send(PointerPhase::Up, Center() - Vec2(400, 0));
  EXPECT_EQ(presses_, 1);
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(clicks_, 0);
  // Where the unscaled reference rectangle would be, but the drawn button is not.
  Send(PointerPhase::Down, Vec2(1120, 150));
  Send(PointerPhase::Up, Vec2(1120, 150));
  EXPECT_EQ(presses_, 1);
}

TEST_F(ButtonPress, AButtonThatIsNotInteractableFiresNone) {
  button_->interactable = false;
  Send(PointerPhase::Down, Center());
  Send(PointerPhase::Up, Center());
  EXPECT_EQ(presses_ + releases_ + clicks_, 0);
}

TEST_F(ButtonPress, AHiddenButtonTakesNoPressAndCancellingIsNoClick) {
  button_->object().SetActive(false);
  Send(PointerPhase::Down, Center());
  EXPECT_EQ(presses_, 0);
  button_->object().SetActive(true);
  Send(PointerPhase::Down, Center(), 3);
  router_.CancelAll();
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(clicks_, 0);
}

// The block scene's own stick, as a phone shows it.
TEST(HandheldStick, ADragOfHalfTheRadiusToTheRightReadsHalfRight) {
  GameWorld world([](GameWorld& w) { w.engine().device().SetHandheld(true); });
  Joystick& stick = *world.hub().Joystick;
  ASSERT_TRUE(stick.IsLive());
  const HudLayout layout({1920, 1080});  // scale 1.5: the radius is 1.5 times as many window pixels
  PointerRouter router;
  const Vec2 start(300, 300);
  router.Handle(world.scene(), layout, &stick, true, {PointerPhase::Down, 7, start});
  ASSERT_TRUE(stick.touched());
  router.Handle(world.scene(), layout, &stick, true,
                {PointerPhase::Move, 7, start + Vec2(stick.radius * 0.5f * layout.scale(), 0)});
  EXPECT_NEAR(stick.Direction().x, 0.5f, 1e-4f);
  EXPECT_NEAR(stick.Direction().y, 0.0f, 1e-4f);
  world.Step();
  EXPECT_NEAR(world.player().X, 0.5f, 1e-4f);  // the hub steers the player with it
  router.Handle(world.scene(), layout, &stick, true, {PointerPhase::Up, 7, start});
  EXPECT_EQ(stick.Direction(), Vec2(0));
}

TEST(HandheldStick, OnADesktopTheStickIsHiddenFromTheFirstFrame) {
  GameWorld world;  // constructing it runs the first frame
  Joystick& stick = *world.hub().Joystick;
  EXPECT_FALSE(stick.object().activeInHierarchy());
  PointerRouter router;
  router.Handle(world.scene(), HudLayout({1280, 720}), &stick, false, {PointerPhase::Down, 1, {300, 300}});
  EXPECT_FALSE(stick.touched());
}

}  // namespace
}  // namespace pq::test
