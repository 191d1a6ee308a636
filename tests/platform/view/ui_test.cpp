// Widgets as scene data: buttons bound in scene files, images, hit tests in pixels, visibility,
// and the touch stick.

#include <gtest/gtest.h>

#include "platform/view/joystick.h"
#include "platform/view/ui.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// Writes down every call a button's listeners make, in order.
class UiListener : public Component {
 public:
  // The name scene files give as a component's "type" and as the second part of a listener's
  // target, as in "gm/UiListener".
  static constexpr std::string_view kTypeName = "UiListener";
  using Base = Component;
  // One list for all three methods, so a comparison checks the order between presses, releases and
  // clicks as well as their number.
  std::vector<std::string> heard;
  void ButtonDown(std::string name) { heard.push_back("down " + name); }
  void ButtonUp(std::string name) { heard.push_back("up " + name); }
  void Clicked() { heard.push_back("click"); }
  // Listeners in a scene file name their method as text, so these strings must match the "method"
  // values in the HUD below.
  static void Reflect(TypeBuilder<UiListener>& t) {
    t.Method("ButtonDown", &UiListener::ButtonDown).Method("ButtonUp", &UiListener::ButtonUp).Method("Clicked", &UiListener::Clicked);
  }
};
// Built during static initialisation, so the type is known before a test loads a scene that uses
// it.
const TypeRegistration<UiListener> kUiListenerType;

// Two listeners on onPress with different arguments make the order of calls visible. The button is
// a child of the canvas, which the scaling and visibility tests rely on.
constexpr const char* kHud = R"({"objects": [
  {"id": "gm", "components": [{"type": "UiListener"}]},
  {"id": "canvas", "components": [{"type": "Canvas", "sortOrder": 2}]},
  {"id": "fire", "parent": "canvas", "position": [1180, 100, 0], "components": [{"type": "UiButton", "size": [120, 120],
     "onPress": [{"target": "gm/UiListener", "method": "ButtonDown", "argument": "Fire"},
                 {"target": "gm/UiListener", "method": "ButtonDown", "argument": "Aim"}],
     "onRelease": [{"target": "gm/UiListener", "method": "ButtonUp", "argument": "Fire"}],
     "onClick": [{"target": "gm/UiListener", "method": "Clicked"}]}]}
]})";

// Loads the HUD into the given world and keeps plain pointers to two components of its scene. They
// last no longer than that world, so the world has to be declared first.
struct Hud {
  explicit Hud(TestWorld& w) {
    w.Load(kHud);
    // at() throws when nothing was found, so a broken HUD fails here instead of handing out a bad
    // pointer.
    listener = w.scene().FindAll<UiListener>().at(0);
    button = w.scene().FindAll<UiButton>().at(0);
  }
  UiListener* listener;
  UiButton* button;
};

using Heard = std::vector<std::string>;

TEST(UiButton, PressAndReleaseCallTheBoundListenersInOrder) {
  TestWorld w;
  Hud hud(w);
  hud.button->Press();
  EXPECT_TRUE(hud.button->pressed());
  EXPECT_EQ(hud.listener->heard, (Heard{"down Fire", "down Aim"}));
  hud.button->Press();  // a second finger on a held button adds nothing
  EXPECT_EQ(hud.listener->heard.size(), 2u);
  hud.button->Release();
  // The release listeners run before the click ones.
  EXPECT_EQ(hud.listener->heard, (Heard{"down Fire", "down Aim", "up Fire", "click"}));

  // Cleared between the parts so that each comparison covers the complete list of calls since this
  // point.
  hud.listener->heard.clear();
  hud.button->Press();
  hud.button->Release(false);  // slid off before lifting: no click
  EXPECT_EQ(hud.listener->heard, (Heard{"down Fire", "down Aim", "up Fire"}));

  hud.listener->heard.clear();
  hud.button->Release();  // nothing held
  EXPECT_TRUE(hud.listener->heard.empty());
}

TEST(UiButton, SwitchedOffButtonsIgnoreFingers) {
  TestWorld w;
  Hud hud(w);
  hud.button->interactable = false;
  hud.button->Press();
  hud.button->Release();
  EXPECT_TRUE(hud.listener->heard.empty());

  hud.button->interactable = true;
  hud.button->object().SetActive(false);
  hud.button->Press();
  EXPECT_TRUE(hud.listener->heard.empty()) << "inactive";
  hud.button->object().SetActive(true);

  // A press the button loses (made non-interactable or hidden while held) ends without a release.
  hud.button->Press();
  hud.button->interactable = false;
  // Ignored, since the button is switched off. The hold is over as well: the release after it is
  // switched on again finds nothing to let go.
  hud.button->Release();
  hud.button->interactable = true;
  hud.button->Release();
  EXPECT_EQ(hud.listener->heard, (Heard{"down Fire", "down Aim"}));
  hud.button->Press();
  hud.button->object().SetActive(false);
  EXPECT_FALSE(hud.button->pressed());
  hud.button->object().SetActive(true);
  hud.button->Release();
  // Two calls from each of the two presses that were accepted, and neither a release nor a click
  // from either.
  EXPECT_EQ(hud.listener->heard.size(), 4u);
}

TEST(UiElement, HitTestsAreInScreenPixels) {
  TestWorld w;
  Hud hud(w);  // the fire button: centre (1180, 100), 120 × 120
  struct Case {
    Vec2 pixel;
    bool inside;
  };
  // Half of 120 is 60, so the rectangle runs from 1120 to 1240 across and from 40 to 160 up. The
  // edges belong to it: 1240 is inside, 1241 is not, and 39 is just below.
  const Case cases[] = {
      {{1180, 100}, true}, {{1240, 160}, true},   // centre, corner
      {{1120, 40}, true},  {{1241, 100}, false},  // opposite corner, just right of it
      {{1180, 39}, false}, {{640, 360}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hud.button->Contains(c.pixel), c.inside) << c.pixel.x << ", " << c.pixel.y;

  // The node's scale sizes the rectangle; its parent's position moves it.
  Canvas& canvas = *w.scene().FindAll<Canvas>().at(0);
  // The canvas stands at the origin, so halving it halves both the button's size and its distance
  // from there: the centre goes from (1180, 100) to (590, 50). The right edge is then 590 + 30 =
  // 620, which makes 621 a miss.
  canvas.node().SetLocalScale({0.5f, 0.5f, 1});
  EXPECT_EQ(hud.button->screenSize(), Vec2(60, 60));
  EXPECT_EQ(hud.button->screenCenter(), Vec2(590, 50));
  EXPECT_TRUE(hud.button->Contains({620, 80}));
  EXPECT_FALSE(hud.button->Contains({621, 50}));
}

TEST(UiElement, VisibleOnlyWhenLiveUnderALiveCanvas) {
  TestWorld w;
  Hud hud(w);
  Canvas& canvas = *w.scene().FindAll<Canvas>().at(0);
  EXPECT_EQ(canvas.sortOrder, 2);
  EXPECT_TRUE(hud.button->IsVisibleOnScreen());
  // Each condition is switched off alone and restored before the next, so each failure to show has
  // a single cause. Taking the button off the canvas comes last because it is not undone.
  canvas.SetEnabled(false);
  EXPECT_FALSE(hud.button->IsVisibleOnScreen());
  canvas.SetEnabled(true);
  hud.button->SetEnabled(false);
  EXPECT_FALSE(hud.button->IsVisibleOnScreen());
  hud.button->SetEnabled(true);
  canvas.object().SetActive(false);
  EXPECT_FALSE(hud.button->IsVisibleOnScreen());
  canvas.object().SetActive(true);
  hud.button->node().SetParent(nullptr);
  EXPECT_FALSE(hud.button->IsVisibleOnScreen()) << "no canvas above";
}

TEST(UiImage, FillStaysBetweenZeroAndOne) {
  TestWorld w;
  w.Load(R"({"objects": [{"components": [
    {"type": "UiImage", "fillAmount": 3, "fillMethod": "Radial", "sprite": "health", "color": [1, 0, 0, 0.5]},
    {"type": "UiText", "text": "$ 120", "alignment": "Right", "fontSize": 32, "size": [200, 40]}]}]})");
  UiImage& image = *w.scene().FindAll<UiImage>().at(0);
  EXPECT_EQ(image.fillAmount(), 1) << "out of range in the file";
  EXPECT_EQ(image.fillMethod, FillMethod::Radial);
  EXPECT_EQ(image.sprite, "health");
  EXPECT_EQ(image.size, Vec2(100, 30)) << "default size";
  struct Case {
    float set, read;
  };
  // Values outside the range are pulled to the nearer end, and both ends are allowed. The same
  // limit applied above to the 3 read from the file.
  for (const Case c : {Case{0.25f, 0.25f}, Case{-0.5f, 0}, Case{1.5f, 1}, Case{0, 0}, Case{1, 1}}) {
    image.SetFillAmount(c.set);
    EXPECT_EQ(image.fillAmount(), c.read) << c.set;
  }
  const UiText& text = *w.scene().FindAll<UiText>().at(0);
  EXPECT_EQ(text.text, "$ 120");
  EXPECT_EQ(text.alignment, TextAlignment::Right);
  EXPECT_EQ(text.fontSize, 32);
  EXPECT_EQ(text.size, Vec2(200, 40));

  EXPECT_THROW(w.Load(R"({"objects": [{"components": [{"type": "UiElement"}]}]})"), LoadError)
      << "only the kinds of element are created";
}

// The direction is the offset from the landing point divided by the radius of 80, then limited to
// -1..1 on each axis. A finger at (240, 150) is 40 pixels right of (200, 150), so x is 0.5.
TEST(Joystick, DragDeflectsFromWhereTheFingerLanded) {
  TestWorld w;
  Joystick& stick = w.Create("stick").AddComponent<Joystick>();  // radius 80
  EXPECT_EQ(stick.Direction(), Vec2(0));
  stick.Touch({200, 150});
  EXPECT_TRUE(stick.touched());
  EXPECT_EQ(stick.origin(), Vec2(200, 150));
  struct Case {
    Vec2 pixel;
    Vec2 direction;
  };
  // Each drag is measured from the landing point, not from the previous drag, so the order of
  // cases does not matter. (260, 210) gives 60 / 80 = 0.75 on both axes, longer than 1 as a vector
  // and still left alone. (-100, 400) gives -3.75 and 3.125, limited to -1 and 1.
  const Case cases[] = {
      {{200, 150}, {0, 0}},    {{240, 150}, {0.5f, 0}}, {{200, 70}, {0, -1}},
      {{260, 210}, {0.75f, 0.75f}}, {{600, 150}, {1, 0}},  // each axis clamped on its own
      {{-100, 400}, {-1, 1}},  {{180, 170}, {-0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    stick.Drag(c.pixel);
    EXPECT_NEAR(stick.Direction().x, c.direction.x, 1e-6f) << c.pixel.x << ", " << c.pixel.y;
    EXPECT_NEAR(stick.Direction().y, c.direction.y, 1e-6f) << c.pixel.x << ", " << c.pixel.y;
  }
  stick.Release();
  EXPECT_FALSE(stick.touched());
  EXPECT_EQ(stick.Direction(), Vec2(0));
  stick.Drag({300, 300});
  EXPECT_EQ(stick.Direction(), Vec2(0)) << "a drag with no finger down";

  // Works with no finger down, unlike Drag, and applies the same limit on each axis.
  stick.SetDirection({2, -0.5f});
  EXPECT_EQ(stick.Direction(), Vec2(1, -0.5f));
  stick.SetDirection({-3, 7});
  EXPECT_EQ(stick.Direction(), Vec2(-1, 1));
}

TEST(Joystick, DeadZoneAndHidingTheStick) {
  TestWorld w;
  Joystick& stick = w.Create("stick").AddComponent<Joystick>();
  stick.deadZone = 0.2f;
  stick.Touch({0, 0});
  // 8 / 80 is 0.1 on each axis, and the length of the two together, about 0.141, is what falls
  // short of 0.2.
  stick.Drag({8, 8});  // about 0.14 of the radius
  EXPECT_EQ(stick.Direction(), Vec2(0));
  stick.Drag({16, 0});  // exactly the dead zone's edge
  // The edge itself counts as a deflection, and the value passes through as it is: 16 / 80 stays
  // 0.2 and is not stretched to start from zero.
  EXPECT_EQ(stick.Direction(), Vec2(0.2f, 0));

  stick.object().SetActive(false);
  EXPECT_FALSE(stick.touched()) << "hidden while held: let go";
  EXPECT_EQ(stick.Direction(), Vec2(0));
  stick.Touch({0, 0});
  EXPECT_FALSE(stick.touched()) << "an inactive stick takes no touch";
}

}  // namespace
}  // namespace pq::test
