#pragma once
// The HUD drawn with Dear ImGui: every showing UiText, UiImage and UiButton in drawing order (see
// desktop_layout.h), the few named sprites painted as shapes, and on handheld devices the floating
// stick.

#include <string_view>

#include "app/frontend/imgui_session.h"
#include "app/frontend/plain_fill.h"
#include "platform/view/hud_layout.h"
#include "platform/view/joystick.h"

struct ImDrawList;

namespace pq::app {

class HudPainter {
 public:
  explicit HudPainter(const ImGuiSession& imgui) : imgui_(imgui) {}

  // Queues the HUD on ImGui's background list, under any menu window. `pointsPerPixel` turns
  // window pixels into ImGui's units (below 1 on high-density displays). A `saveNotice` (the store
  // cannot save) is written across the top, over the scene's own widgets, so the player learns
  // it before losing progress.
  void Paint(Scene& scene, const HudLayout& layout, const Joystick* joystick, float pointsPerPixel,
             std::string_view saveNotice = {}) const;

 private:
  struct Frame;
  void PaintText(const Frame& f, const UiText& text) const;
  void PaintImage(const Frame& f, const UiImage& image) const;
  void PaintButton(const Frame& f, const UiButton& button) const;
  void PaintJoystick(const Frame& f, const Joystick& joystick) const;
  void PaintSaveNotice(const Frame& f, std::string_view notice) const;
  const ImGuiSession& imgui_;
  mutable PlainFill plainFill_;  // its program is made on the first frame that needs it
};

}  // namespace pq::app
