#pragma once
// Dear ImGui for the HUD and the menu: its context, its SDL2 and OpenGL 3 backends and the HUD's
// fonts, for the life of one window.

#include <string>

#include "platform/sdl/sdl_window.h"

union SDL_Event;
struct ImFont;

namespace pq::app {

class ImGuiSession {
 public:
  // DejaVu Sans at a few sizes, so big banners stay sharp and small labels stay crisp.
  static constexpr float kFontSizes[] = {16, 32, 64, 128};

  // Throws std::runtime_error when the backends cannot start or the font file is unreadable.
  ImGuiSession(sdl::Window& window, const std::string& fontFile);
  ~ImGuiSession();
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;

  // True when ImGui wants the event for itself (the menu is under the mouse).
  bool HandleEvent(const SDL_Event& event);
  void BeginFrame();
  void EndFrame();  // draws everything queued since BeginFrame into the bound framebuffer

  // The loaded font best suited to text `pixels` tall (ImGui's size: ascent plus descent).
  ImFont* FontFor(float pixels) const;
  // Cap height over ImGui's font size for the HUD font: turns UiText::fontSize into ImGui's size.
  float capHeightRatio() const { return capRatio_; }

 private:
  ImFont* fonts_[4] = {};
  float capRatio_ = 0.63f;
};

}  // namespace pq::app
