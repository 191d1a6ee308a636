#pragma once
// The HUD drawn with Dear ImGui: every showing UiText, UiImage and UiButton in drawing order (see
// desktop_layout.h), the few named sprites painted as shapes, and on handheld devices the floating
// stick.

#include "app/desktop_imgui.h"
#include "app/desktop_layout.h"
#include "platform/joystick.h"

struct ImDrawList;

namespace pq::app {

class HudPainter {
 public:
  explicit HudPainter(const ImGuiSession& imgui) : imgui_(imgui) {}

  // Queues the HUD on ImGui's background list, under any menu window. `pointsPerPixel` turns
  // window pixels into ImGui's units (below 1 on high-density displays).
  void Paint(Scene& scene, const HudLayout& layout, const Joystick* joystick, float pointsPerPixel) const;

 private:
  struct Frame;
  void PaintText(const Frame& f, const UiText& text) const;
  void PaintImage(const Frame& f, const UiImage& image) const;
  void PaintButton(const Frame& f, const UiButton& button) const;
  void PaintJoystick(const Frame& f, const Joystick& joystick) const;
  const ImGuiSession& imgui_;
};

}  // namespace pq::app
