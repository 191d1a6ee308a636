#include "platform/view/pointer_router.h"

#include <algorithm>

namespace pq {

PointerRouter::Capture* PointerRouter::Find(int32_t id) {
  auto it = std::find_if(captures_.begin(), captures_.end(), [id](const Capture& c) { return c.id == id; });
  return it == captures_.end() ? nullptr : &*it;
}

void PointerRouter::Down(Scene& scene, const HudLayout& layout, Joystick* joystick, bool handheld, const PointerEvent& e) {
  if (Find(e.id)) return;  // a second press of a held pointer (a lost release): keep the first
  UiButton* top = nullptr;
  ForEachVisibleWidget(scene, [&](UiElement& element) {
    if (element.type().IsA(TypeOf<UiButton>()) && layout.Hits(element, e.pixel)) top = static_cast<UiButton*>(&element);
  });
  if (top) {
    top->Press();  // ignored by a button that is not interactable, and then nothing else fires
    captures_.push_back({e.id, Ref<UiButton>(top), {}});
    return;
  }
  if (handheld && joystick && joystick->IsLive() && !joystick->touched() && e.pixel.x < layout.window().x * 0.5f) {
    // The stick lives in the left third of the reference screen, so it keeps the left anchor.
    joystick->Touch(layout.ToReference(e.pixel, Anchor::Left));
    captures_.push_back({e.id, {}, Ref<Joystick>(joystick)});
  }
}

void PointerRouter::Handle(Scene& scene, const HudLayout& layout, Joystick* joystick, bool handheld, const PointerEvent& e) {
  if (e.phase == PointerPhase::Down) {
    Down(scene, layout, joystick, handheld, e);
    return;
  }
  Capture* c = Find(e.id);
  if (!c) return;
  if (e.phase == PointerPhase::Move) {
    if (Joystick* stick = c->joystick.get()) stick->Drag(layout.ToReference(e.pixel, Anchor::Left));
    return;
  }
  if (UiButton* button = c->button.get()) button->Release(layout.Hits(*button, e.pixel));
  if (Joystick* stick = c->joystick.get()) stick->Release();
  captures_.erase(captures_.begin() + (c - captures_.data()));
}

void PointerRouter::CancelAll() {
  for (Capture& c : captures_) {
    if (UiButton* button = c.button.get()) button->Release(false);
    if (Joystick* stick = c.joystick.get()) stick->Release();
  }
  captures_.clear();
}

}  // namespace pq
