/*
 * Draws one frame into the window's back buffer and words the debug line about its cost. Draw
 * renders the scene with GL, then opens an ImGui frame and queues the HUD, the adverts, the debug
 * line and the caller's overlay before closing it. The time between successive Draw calls feeds a
 * smoothed interval and the slowest-frame record, which the debug line reads. Presenting the
 * window is left to the caller.
 */
#include "app/frontend/frame_drawer.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/run/game_store.h"
#include "platform/view/render/gl/gl_api.h"

namespace pq::app {

std::string DrawingReadout(double framesPerSecond, const gl::RenderStats& stats, double slowestMilliseconds) {
  // The slowest frame comes first, beside the rate: a narrow screen cuts the line's end off.
  char slowest[48] = "";
  if (slowestMilliseconds > 0) {
    std::snprintf(slowest, sizeof slowest, ", max %.0f ms%s", slowestMilliseconds,
                  slowestMilliseconds > SlowestFrame::kSlowMilliseconds ? " SLOW" : "");
  }
  char line[240];
  // Metres per texel become centimetres, so 0.025 reads 2.5 cm; 12345 triangles read 12.3k.
  std::snprintf(line, sizeof line, "%.0f fps%s | %d draw calls (%d shadow) | %.1fk triangles | shadow map %s, %.1f cm | %dx%d",
                framesPerSecond, slowest, stats.drawCalls, stats.shadowDrawCalls, double(stats.triangles) / 1000,
                stats.shadowRedrawn ? "drawn" : "kept", stats.shadowMetresPerTexel * 100, stats.width, stats.height);
  return line;
}

FrameDrawer::FrameDrawer(sdl::Window& window, const std::string& fontFile)
    : window_(window),
      renderer_(std::make_unique<gl::SceneRenderer>()),
      imgui_(std::make_unique<ImGuiSession>(window, fontFile)),
      hud_(std::make_unique<HudPainter>(*imgui_)) {
  // Creates adverts_, which Draw uses unchecked; it needs imgui_ to exist already.
  SetAssetsFolder(PQ_ASSETS_DIR);
}

FrameDrawer::~FrameDrawer() = default;

void FrameDrawer::Draw(Engine& engine, std::span<const gl::LineSegment> lines, const std::function<void()>& overlay) {
  const glm::ivec2 drawable = window_.DrawableSize();
  const glm::ivec2 points = window_.Size();
  const Screen kept = engine.screen();
  engine.screen() = Screen{drawable.x, drawable.y};
  const auto start = std::chrono::steady_clock::now();
  // The first draw has no predecessor to measure from, so it only records its time.
  if (lastDraw_ != std::chrono::steady_clock::time_point{}) {
    const double interval = std::chrono::duration<double>(start - lastDraw_).count();
    // Longer intervals weigh more: after a smoothed 16 ms, a 100 ms frame gets weight 0.2 and
    // gives 32.8 ms. From half a second up, the new interval replaces the average.
    const double weight = std::clamp(interval / 0.5, 0.02, 1.0);
    smoothedInterval_ = smoothedInterval_ > 0 ? smoothedInterval_ + (interval - smoothedInterval_) * weight : interval;
    slowest_.Add(interval);
  }
  lastDraw_ = start;
  renderer_->Draw(engine.scene(), drawable.x, drawable.y, lines);
  // A software driver starts drawing a batch of work only once it is flushed: sent now, the
  // scene's pixels are filled while this thread builds the HUD.
  glFlush();
  imgui_->BeginFrame();
  // ImGui measures in window points, the HUD in drawable pixels: 800 points over 1600 pixels give
  // 0.5.
  const float pointsPerPixel = drawable.x > 0 ? float(points.x) / float(drawable.x) : 1.0f;
  hud_->Paint(engine.scene(), HudLayout(Vec2(drawable)), FindJoystick(engine.scene()), pointsPerPixel,
              SaveNotice(engine.preferences()));
  adverts_->Paint(engine.ads(), Vec2(drawable), pointsPerPixel);
  if (engine.debugLines().visible()) {
    const double slowestMs = slowest_.milliseconds();
    const std::string readout =
        DrawingReadout(smoothedInterval_ > 0 ? 1 / smoothedInterval_ : 0, renderer_->stats(), slowestMs);
    const float y = float(points.y) - ImGui::GetFontSize() - 8;
    // A recent hitch turns the line's background red while it is counted.
    const ImU32 background = slowestMs > SlowestFrame::kSlowMilliseconds ? IM_COL32(140, 0, 0, 180) : IM_COL32(0, 0, 0, 160);
    ImGui::GetForegroundDrawList()->AddRectFilled({4, y - 3}, {ImGui::CalcTextSize(readout.c_str()).x + 14, y + ImGui::GetFontSize() + 3},
                                                  background);
    ImGui::GetForegroundDrawList()->AddText({9, y}, IM_COL32_WHITE, readout.c_str());
  }
  // Must run before EndFrame, since ImGui takes widgets only inside an open frame.
  if (overlay) overlay();
  imgui_->EndFrame();
  engine.screen() = kept;
}

}  // namespace pq::app
