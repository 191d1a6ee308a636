/*
 * Works out where widgets sit on screen, which pixels they cover and how a button turns touches
 * into events. Centre and size are derived from the nodes on each call, and Contains() combines
 * them for hit tests. Press() and Release() share the pressed_ flag, so a release counts only
 * after an accepted press.
 */
#include "platform/view/ui.h"

#include <algorithm>

#include "platform/scene/scene.h"
#include "platform/view/camera.h"

namespace pq {

const TypeRegistration<Canvas> kCanvasType;
const TypeRegistration<UiElement> kUiElementType;
const TypeRegistration<UiText> kUiTextType;
const TypeRegistration<UiImage> kUiImageType;
const TypeRegistration<UiButton> kUiButtonType;

void Canvas::Reflect(TypeBuilder<Canvas>& t) { t.Field("sortOrder", &Canvas::sortOrder).Field("worldSpace", &Canvas::worldSpace); }

// --- UiElement -----------------------------------------------------------------------------------

Vec2 UiElement::screenCenter() const {
  const Vec3 p = node().position();
  const Canvas* canvas = GetComponentInParent<Canvas>();
  if (!canvas || !canvas->worldSpace) return {p.x, p.y};
  // On a sign in the world: offsets in the canvas's own space are pixels from where the camera
  // sees it. Behind the camera it is far off screen.
  const Camera* camera = Camera::Main(scene());
  // A point this far off keeps Contains() false for ordinary touches, whereas (0, 0) would be the
  // screen's bottom-left corner.
  if (!camera) return {-1e6f, -1e6f};
  const Vec3 anchor = camera->WorldToScreenPoint(canvas->node().position());
  if (anchor.z <= 0) return {-1e6f, -1e6f};
  // The inverse transform takes out the canvas's own turn and scale: 20 units right in its space
  // is 20 pixels right of the anchor at any camera distance.
  const Vec3 offset = canvas->node().InverseTransformPoint(p);
  return Vec2(anchor.x, anchor.y) + Vec2(offset.x, offset.y);
}

Vec2 UiElement::screenSize() const {
  const Vec3 s = node().lossyScale();
  // A mirrored scale is negative; without the abs, Contains() would get a negative half size and
  // reject every pixel.
  return glm::abs(size * Vec2(s.x, s.y));
}

bool UiElement::Contains(Vec2 pixel) const {
  // For a 100 by 30 widget centred at (400, 300), pixel (450, 310) gives d = (0, -5): on the edge,
  // so inside.
  const Vec2 d = glm::abs(pixel - screenCenter()) - screenSize() * 0.5f;
  return d.x <= 0 && d.y <= 0;
}

bool UiElement::IsVisibleOnScreen() const {
  if (!IsLive()) return false;
  const Canvas* canvas = GetComponentInParent<Canvas>();
  return canvas && canvas->IsLive();
}

void UiElement::Reflect(TypeBuilder<UiElement>& t) { t.Field("size", &UiElement::size); }

// --- widgets -------------------------------------------------------------------------------------

void UiText::Reflect(TypeBuilder<UiText>& t) {
  t.Field("text", &UiText::text).Field("color", &UiText::color).Field("fontSize", &UiText::fontSize).Field("alignment", &UiText::alignment);
}

// Clamped here as well because Reflect() binds the raw field, so a value from a file does not pass
// through SetFillAmount().
float UiImage::fillAmount() const { return std::clamp(fillAmount_, 0.0f, 1.0f); }

void UiImage::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void UiImage::Reflect(TypeBuilder<UiImage>& t) {
  t.Field("color", &UiImage::color)
      .Field("fillAmount", &UiImage::fillAmount_)
      .Field("fillMethod", &UiImage::fillMethod)
      .Field("sprite", &UiImage::sprite);
}

void UiButton::Press() {
  if (!interactable || !IsLive() || pressed_) return;
  // Set before the event, so a handler that calls Press() again is ignored.
  pressed_ = true;
  onPress.Invoke();
}

void UiButton::Release(bool over) {
  if (!pressed_) return;
  // Cleared before the events, so a handler that calls Release() again does nothing.
  pressed_ = false;
  // Switched off while held: the press just ends.
  if (!interactable || !IsLive()) return;
  onRelease.Invoke();
  if (over) onClick.Invoke();
}

void UiButton::Reflect(TypeBuilder<UiButton>& t) {
  t.Field("interactable", &UiButton::interactable)
      .Field("onPress", &UiButton::onPress)
      .Field("onRelease", &UiButton::onRelease)
      .Field("onClick", &UiButton::onClick);
}

}  // namespace pq
