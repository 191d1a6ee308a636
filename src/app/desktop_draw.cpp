/*
 * Draws one frame in layers: the scene first, then the HUD, the adverts and the caller's overlay
 * inside a single ImGui frame. Draw hands the scene and the painters the same drawable size in
 * pixels. The engine's screen is set to that size while they run and put back at the end.
 */
#include "app/desktop_draw.h"

#include <imgui.h>

#include <chrono>

#include "app/game_store.h"

namespace pq::app {

Joystick* FindJoystick(Scene& scene) {
  Joystick* found = nullptr;
  scene.ForEach<Joystick>([&](Joystick& j) {
    // The first live joystick visited wins; with none live the result is null.
    if (!found && j.IsLive()) found = &j;
  });
  return found;
}

FrameDrawer::FrameDrawer(sdl::Window& window, const std::string& fontFile)
    : window_(window),
      renderer_(std::make_unique<gl::SceneRenderer>()),
      imgui_(std::make_unique<ImGuiSession>(window, fontFile)),
      hud_(std::make_unique<HudPainter>(*imgui_)) {
  SetAssetsFolder(PQ_ASSETS_DIR);
}

FrameDrawer::~FrameDrawer() = default;

void FrameDrawer::Draw(Engine& engine, std::span<const gl::LineSegment> lines, const std::function<void()>& overlay) {
  const glm::ivec2 drawable = window_.DrawableSize();
  const glm::ivec2 points = window_.Size();
  const Screen kept = engine.screen();
  engine.screen() = Screen{drawable.x, drawable.y};
  const auto start = std::chrono::steady_clock::now();
  renderer_->Draw(engine.scene(), drawable.x, drawable.y, lines);
  sceneMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  imgui_->BeginFrame();
  // 1280 points over 2560 pixels gives 0.5. A zero-width drawable falls back to 1 instead of
  // dividing by zero.
  const float pointsPerPixel = drawable.x > 0 ? float(points.x) / float(drawable.x) : 1.0f;
  hud_->Paint(engine.scene(), HudLayout(Vec2(drawable)), FindJoystick(engine.scene()), pointsPerPixel,
              SaveNotice(engine.preferences()));
  adverts_->Paint(engine.ads(), Vec2(drawable), pointsPerPixel);
  if (overlay) overlay();
  imgui_->EndFrame();
  engine.screen() = kept;
}

}  // namespace pq::app
