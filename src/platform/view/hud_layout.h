#pragma once
// Where HUD widgets go in a window of any size, and the walk over the widgets in drawing order.
//
// Widgets are authored for a 1280×720 screen. In a window W×H pixels the HUD is scaled by
// s = H / 720 and each widget is anchored by where its centre sits in the 1280-wide reference:
//   - left third  (x < 426.7): keeps its distance to the left edge,   x' = x·s
//   - right third (x > 853.3): keeps its distance to the right edge,  x' = W − (1280 − x)·s
//   - middle third:            keeps its distance to the centre,      x' = W/2 + (x − 640)·s
// and vertically y' = y·s, which keeps the distance to the bottom and (as s is exact) to the top.
// A widget as large as the whole reference screen (a full-screen flash) stretches to the window.
// Widgets on world-space canvases are already in window pixels and keep their place, only their
// size scales. Hit tests map the pointer back through the same anchor and ask the widget itself
// (UiElement::Contains), so what is seen is what is pressed.

#include <functional>

#include "platform/view/ui.h"

namespace pq {

enum class Anchor { Left, Center, Right, Stretch, World };

struct HudRect {
  Vec2 center{0};  // window pixels, (0, 0) bottom-left
  Vec2 size{0};
};

class HudLayout {
 public:
  static constexpr Vec2 kReference{1280, 720};

  explicit HudLayout(Vec2 windowPixels) : window_(windowPixels) {}
  Vec2 window() const { return window_; }
  float scale() const { return window_.y / kReference.y; }

  Anchor AnchorOf(const UiElement& element) const;
  HudRect Place(const UiElement& element) const;
  // Whether `windowPixel` falls on the widget as it is drawn.
  bool Hits(const UiElement& element, Vec2 windowPixel) const;

  // Reference pixels to window pixels and back, for one anchor.
  Vec2 ToWindow(Vec2 reference, Anchor anchor) const;
  Vec2 ToReference(Vec2 windowPixel, Anchor anchor) const;

 private:
  Vec2 window_;
};

// Every widget that shows, in drawing order: world-space canvases first, then the HUD's, each by
// ascending sortOrder (scene order among equals), and within a canvas its objects depth first,
// parents before children, each object's widgets in component order. A nested canvas draws its
// own subtree in its own turn.
void ForEachVisibleWidget(Scene& scene, const std::function<void(UiElement&)>& visit);

// ForEachVisibleWidget's widgets less the signs in the world that would fall on a widget of the
// HUD (a zone's price far up the street, under the balance) or on a nearer sign (bars over heads
// in a crowd): text over text reads as neither. Full-screen widgets (a flash) hide no sign.
void ForEachDrawnWidget(Scene& scene, const HudLayout& layout, const std::function<void(UiElement&)>& visit);

}  // namespace pq
