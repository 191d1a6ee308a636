/*
 * Turns a widget's reference rectangle into window pixels, tests pixels against it, and walks the
 * scene's widgets in drawing order. AnchorOf decides the anchor afresh from the widget's present
 * centre and size, and Place and Hits both start from it, so the drawn and the pressed areas
 * agree. ForEachDrawnWidget collects the whole walk before visiting anything: signs come first in
 * that order, yet whether one stays depends on HUD rectangles that come later.
 */
#include "platform/view/hud_layout.h"

#include <algorithm>
#include <vector>

#include "platform/view/camera.h"

#include "platform/scene/scene.h"

namespace pq {

namespace {

// A widget with no canvas above it counts as part of the HUD.
bool OnWorldCanvas(const UiElement& e) {
  const Canvas* canvas = e.GetComponentInParent<Canvas>();
  return canvas && canvas->worldSpace;
}

// The one percent of slack lets a widget of 1268×713 count as full-screen.
bool FillsReference(Vec2 size) {
  return size.x >= HudLayout::kReference.x * 0.99f && size.y >= HudLayout::kReference.y * 0.99f;
}

// Returning false skips the node's whole subtree, so an inactive parent hides its children and a
// nested canvas is not drawn twice. The comparison with the owner lets the walk's own top node
// through.
void VisitSubtree(Node& top, const Canvas& owner, const std::function<void(UiElement&)>& visit) {
  ForEachInSubtree(top, [&](Node& node) {
    SceneObject& object = node.object();
    if (!object.activeInHierarchy()) return false;
    if (const Canvas* own = object.GetComponent<Canvas>(); own && own != &owner) return false;  // drawn in its own turn
    for (const auto& c : object.components()) {
      if (!c->type().IsA(TypeOf<UiElement>())) continue;
      auto& element = static_cast<UiElement&>(*c);
      if (element.IsVisibleOnScreen()) visit(element);
    }
    return true;
  });
}

}  // namespace

// The world test must come first: those widgets are already in window pixels, so comparing them
// with thirds of the reference width would mean nothing.
Anchor HudLayout::AnchorOf(const UiElement& element) const {
  if (OnWorldCanvas(element)) return Anchor::World;
  if (FillsReference(element.screenSize())) return Anchor::Stretch;
  const float x = element.screenCenter().x;
  if (x < kReference.x / 3) return Anchor::Left;
  if (x > kReference.x * 2 / 3) return Anchor::Right;
  return Anchor::Center;
}

// In a 2000×1080 window s is 1.5: x = 100 on the left goes to 150, x = 640 in the centre to 1000,
// and x = 1200 on the right to 2000 − 80·1.5 = 1880.
Vec2 HudLayout::ToWindow(Vec2 p, Anchor anchor) const {
  const float s = scale();
  switch (anchor) {
    case Anchor::Left: return {p.x * s, p.y * s};
    case Anchor::Right: return {window_.x - (kReference.x - p.x) * s, p.y * s};
    case Anchor::Center: return {window_.x * 0.5f + (p.x - kReference.x * 0.5f) * s, p.y * s};
    case Anchor::Stretch: return p * window_ / kReference;
    case Anchor::World: return p;
  }
  return p;
}

Vec2 HudLayout::ToReference(Vec2 w, Anchor anchor) const {
  // The floor keeps a window of zero height from dividing by zero.
  const float s = std::max(scale(), 1e-6f);
  switch (anchor) {
    case Anchor::Left: return {w.x / s, w.y / s};
    case Anchor::Right: return {kReference.x - (window_.x - w.x) / s, w.y / s};
    case Anchor::Center: return {kReference.x * 0.5f + (w.x - window_.x * 0.5f) / s, w.y / s};
    case Anchor::Stretch: return w * kReference / glm::max(window_, Vec2(1));
    case Anchor::World: return w;
  }
  return w;
}

HudRect HudLayout::Place(const UiElement& element) const {
  const Anchor anchor = AnchorOf(element);
  const Vec2 size = element.screenSize();
  // Stretching scales each axis by itself: 1280×720 fills a 2000×1080 window, where the uniform
  // scale would leave it 1920 wide.
  if (anchor == Anchor::Stretch) return {ToWindow(element.screenCenter(), anchor), size * window_ / kReference};
  return {ToWindow(element.screenCenter(), anchor), size * scale()};
}

bool HudLayout::Hits(const UiElement& element, Vec2 windowPixel) const {
  const Anchor anchor = AnchorOf(element);
  if (anchor == Anchor::World) {
    // World signs are drawn at their own place but scaled: test against the drawn rectangle.
    const HudRect r = Place(element);
    const Vec2 d = glm::abs(windowPixel - r.center);
    return d.x <= r.size.x * 0.5f && d.y <= r.size.y * 0.5f;
  }
  return element.Contains(ToReference(windowPixel, anchor));
}

void ForEachVisibleWidget(Scene& scene, const std::function<void(UiElement&)>& visit) {
  std::vector<Canvas*> canvases;
  scene.ForEach<Canvas>([&](Canvas& c) {
    if (c.IsLive()) canvases.push_back(&c);
  });
  // Signs in the world are part of the view, so the HUD always lies over them: a zone's price seen
  // near the top of the screen must not cover the balance.
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    if (a->worldSpace != b->worldSpace) return a->worldSpace;
    return a->sortOrder < b->sortOrder;
  });
  for (Canvas* canvas : canvases) VisitSubtree(canvas->node(), *canvas, visit);
}

namespace {
// Strict comparison, so rectangles that only touch do not overlap: two of width 10 with centres 10
// apart stay clear of each other.
bool Overlap(const HudRect& a, const HudRect& b) {
  const Vec2 d = glm::abs(a.center - b.center);
  const Vec2 reach = (a.size + b.size) * 0.5f;
  return d.x < reach.x && d.y < reach.y;
}

// An empty text draws nothing, so its rectangle must not push a sign off the screen.
bool ShowsSomething(const UiElement& e) {
  if (e.type().IsA(TypeOf<UiText>())) return !static_cast<const UiText&>(e).text.empty();
  return true;
}
}  // namespace

namespace {

// Where one sign in the world falls on the screen (all its showing widgets) and how far from the
// camera it stands.
struct SignPlace {
  const Canvas* canvas;
  HudRect rect;
  float depth;
};

// The signs in the world that fall on a nearer one (two bars over two heads in a crowd): the
// nearer reads, the farther is left out rather than printed over it.
std::vector<const Canvas*> CoveredSigns(Scene& scene, const HudLayout& layout, const std::vector<UiElement*>& widgets) {
  const Camera* camera = Camera::Main(scene);
  // Without a camera there is no depth to rank signs by, so none is dropped here.
  if (!camera) return {};
  std::vector<SignPlace> signs;
  for (UiElement* e : widgets) {
    if (layout.AnchorOf(*e) != Anchor::World || !ShowsSomething(*e)) continue;
    const Canvas* canvas = e->GetComponentInParent<Canvas>();
    const HudRect r = layout.Place(*e);
    auto it = std::find_if(signs.begin(), signs.end(), [&](const SignPlace& s) { return s.canvas == canvas; });
    if (it == signs.end()) {
      // Depth is taken once per canvas, at its node, so all widgets of a sign rank together.
      signs.push_back({canvas, r, camera->WorldToScreenPoint(canvas->node().position()).z});
      continue;
    }
    // Grows the sign's rectangle to the union of both: spans 0..10 and 5..30 become centre 15,
    // size 30.
    const Vec2 lo = glm::min(it->rect.center - it->rect.size * 0.5f, r.center - r.size * 0.5f);
    const Vec2 hi = glm::max(it->rect.center + it->rect.size * 0.5f, r.center + r.size * 0.5f);
    it->rect = {(lo + hi) * 0.5f, hi - lo};
  }
  std::stable_sort(signs.begin(), signs.end(), [](const SignPlace& a, const SignPlace& b) { return a.depth < b.depth; });
  std::vector<HudRect> shown;
  std::vector<const Canvas*> covered;
  for (const SignPlace& s : signs) {
    if (std::any_of(shown.begin(), shown.end(), [&](const HudRect& r) { return Overlap(r, s.rect); })) {
      // A covered sign is not added to the shown ones, so it hides nothing itself: if B falls on
      // the nearer A, and C only on B, then B goes and C stays.
      covered.push_back(s.canvas);
    } else {
      shown.push_back(s.rect);
    }
  }
  return covered;
}

}  // namespace

void ForEachDrawnWidget(Scene& scene, const HudLayout& layout, const std::function<void(UiElement&)>& visit) {
  std::vector<UiElement*> widgets;
  std::vector<HudRect> hud;
  ForEachVisibleWidget(scene, [&](UiElement& e) {
    widgets.push_back(&e);
    const Anchor anchor = layout.AnchorOf(e);
    if (anchor != Anchor::World && anchor != Anchor::Stretch && ShowsSomething(e)) hud.push_back(layout.Place(e));
  });
  // Tested widget by widget, so a sign can lose just the part under the HUD, while a nearer sign
  // removes the whole canvas.
  const auto onTheHud = [&](const UiElement& sign) {
    const HudRect r = layout.Place(sign);
    return std::any_of(hud.begin(), hud.end(), [&](const HudRect& h) { return Overlap(r, h); });
  };
  const std::vector<const Canvas*> covered = CoveredSigns(scene, layout, widgets);
  const auto coveredByANearer = [&](const UiElement& sign) {
    return std::find(covered.begin(), covered.end(), sign.GetComponentInParent<Canvas>()) != covered.end();
  };
  for (UiElement* e : widgets)
    if (layout.AnchorOf(*e) != Anchor::World || (!onTheHud(*e) && !coveredByANearer(*e))) visit(*e);
}

}  // namespace pq
