#pragma once
// One drawn frame: the scene through the main camera, then the HUD over it, into a window's back
// buffer. Shared by the windowed game, headless pictures and the tests that look at them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/advert_painter.h"
#include "app/frontend/hud_painter.h"
#include "app/frontend/imgui_session.h"
#include "platform/engine.h"
#include "app/frontend/slowest_frame.h"
#include "platform/sdl/sdl_window.h"
#include "platform/view/joystick.h"
#include "platform/view/render/gl/scene_renderer.h"

namespace pq::app {

// The debug view's line about drawing: frames per second, draw calls, triangles, the shadow map,
// and the slowest recent frame when known (slowestMilliseconds > 0).
std::string DrawingReadout(double framesPerSecond, const gl::RenderStats& stats, double slowestMilliseconds = 0);

class FrameDrawer {
 public:
  // Needs the window's GL context current. Throws std::runtime_error when GL or ImGui cannot start.
  FrameDrawer(sdl::Window& window, const std::string& fontFile);
  ~FrameDrawer();

  // Draws at the window's drawable size. The engine's screen is that size while drawing and is put
  // back afterwards, so a replay keeps the screen it was recorded with for the game itself.
  // `overlay` may queue more ImGui (the menu) over the HUD. While the debug lines are shown (F3) a
  // line at the bottom left tells the frame rate and what the scene's drawing took.
  void Draw(Engine& engine, std::span<const gl::LineSegment> lines = {}, const std::function<void()>& overlay = {});

  // Where the advert creatives are (its ads/ folder); the build's own assets unless set.
  void SetAssetsFolder(const std::filesystem::path& assets) { adverts_ = std::make_unique<AdvertPainter>(*imgui_, assets); }

  gl::SceneRenderer& renderer() { return *renderer_; }
  ImGuiSession& imgui() { return *imgui_; }

 private:
  sdl::Window& window_;
  std::unique_ptr<gl::SceneRenderer> renderer_;
  std::unique_ptr<ImGuiSession> imgui_;
  std::unique_ptr<AdvertPainter> adverts_;
  std::unique_ptr<HudPainter> hud_;
  // Frames per second over the draws of about the last half second.
  std::chrono::steady_clock::time_point lastDraw_{};
  double smoothedInterval_ = 0;
  SlowestFrame slowest_;
};

}  // namespace pq::app
