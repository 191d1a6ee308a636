#pragma once
// Screen-space widgets as scene data: the front end draws them and feeds them touches.
//
// A widget's node is placed in screen pixels: its world position's x and y are the centre of the
// widget on screen, (0, 0) being the bottom-left corner of engine.screen(); z is unused. A widget
// is drawn when it is live and the nearest Canvas above it (or on its own object) is live.

#include <string>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

// The root of a group of widgets; groups are drawn in ascending sortOrder.
class Canvas : public Component {
 public:
  static constexpr std::string_view kTypeName = "Canvas";
  using Base = Component;

  int sortOrder = 0;
  // A sign in the world (a price over a zone, a bar over a head) instead of part of the HUD: it is
  // drawn where the main camera sees the canvas's node, and its elements' positions relative to
  // that node are pixels.
  bool worldSpace = false;

  static void Reflect(TypeBuilder<Canvas>& t);
};

// What every widget has: a rectangle on screen. Only its kinds are created.
class UiElement : public Component {
 public:
  static constexpr std::string_view kTypeName = "UiElement";
  using Base = Component;

  Vec2 size{100, 30};  // pixels, before the node's scale

  // The rectangle's centre and full size in screen pixels (the node's x, y scale applies).
  Vec2 screenCenter() const;
  Vec2 screenSize() const;
  // Inside the rectangle or on its edge.
  bool Contains(Vec2 pixel) const;
  // Live, and the nearest canvas at or above it is live.
  bool IsVisibleOnScreen() const;

  static void Reflect(TypeBuilder<UiElement>& t);

 protected:
  UiElement() = default;
};

enum class TextAlignment { Left, Center, Right };
constexpr auto EnumEntries(TextAlignment) {
  return std::array{EnumEntry{"Left", 0}, EnumEntry{"Center", 1}, EnumEntry{"Right", 2}};
}

class UiText : public UiElement {
 public:
  static constexpr std::string_view kTypeName = "UiText";
  using Base = UiElement;

  std::string text;
  Color color;
  float fontSize = 24;  // pixels from baseline to cap height's top, as the front end's font sets it
  TextAlignment alignment = TextAlignment::Left;  // within the rectangle; always vertically centred

  static void Reflect(TypeBuilder<UiText>& t);
};

// How much of an image shows when fillAmount is below 1: from the left, from the bottom, or a
// clockwise sweep from the top.
enum class FillMethod { None, Horizontal, Vertical, Radial };
constexpr auto EnumEntries(FillMethod) {
  return std::array{EnumEntry{"None", 0}, EnumEntry{"Horizontal", 1}, EnumEntry{"Vertical", 2}, EnumEntry{"Radial", 3}};
}

class UiImage : public UiElement {
 public:
  static constexpr std::string_view kTypeName = "UiImage";
  using Base = UiElement;

  Color color;  // tints the sprite, or fills the rectangle when there is none
  FillMethod fillMethod = FillMethod::None;
  std::string sprite;  // a name the front end maps to a picture; may be empty

  // In [0, 1] whatever was set or read from a file; ignored with FillMethod::None.
  float fillAmount() const;
  void SetFillAmount(float amount);

  static void Reflect(TypeBuilder<UiImage>& t);

 private:
  float fillAmount_ = 1;
};

// A touch target. Scene files bind its events to methods, e.g.
//   "onPress": [{"target": "hub/GameManager", "method": "ButtonDown", "argument": "Fire"}]
class UiButton : public UiElement {
 public:
  static constexpr std::string_view kTypeName = "UiButton";
  using Base = UiElement;

  bool interactable = true;  // off: presses, releases and clicks are all ignored
  Event onPress;
  Event onRelease;
  Event onClick;  // a release that follows a press while the finger is still over the button

  // Ignored while not live or not interactable, and while already held.
  void Press();
  // Ends a press; `over` says whether the finger is still over the button. Ignored without a press.
  void Release(bool over = true);
  bool pressed() const { return pressed_; }

  // When it stops being live: a press in progress is dropped without a release.
  void OnDisable() override { pressed_ = false; }

  static void Reflect(TypeBuilder<UiButton>& t);

 private:
  bool pressed_ = false;
};

}  // namespace pq
