/*
 * Paints the adverts onto ImGui's foreground list from small JSON creatives. Paint asks the ad
 * service what is showing, takes the creative from a cache that LoadCreative fills on first use,
 * and draws the banner before the full-screen panel, which therefore lies over it. Positions are
 * worked out in window pixels with y going up and become ImGui points only when drawn.
 */
#include "app/frontend/advert_painter.h"

#include <imgui.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

namespace pq::app {

namespace {

// Expects channels from 0 to 1 and truncates, so 0.5 becomes 127; `alpha` multiplies the colour's
// own alpha.
ImU32 ToColor(const Color& c, float alpha = 1) {
  return IM_COL32(int(c.r * 255), int(c.g * 255), int(c.b * 255), int(c.a * alpha * 255));
}

Color ReadColor(const nlohmann::json& j) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) throw std::runtime_error("a colour is 3 or 4 numbers");
  return Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
}

}  // namespace

Creative LoadCreative(const std::filesystem::path& assets, const std::string& name, std::string* problem) {
  Creative c;
  c.title = name;
  const std::filesystem::path file = assets / "ads" / (name + ".json");
  try {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot be opened");
    const nlohmann::json j = nlohmann::json::parse(in);
    // Filled apart from `c` and moved over only once everything has parsed, so a file that fails
    // halfway leaves the plain panel, not a mix. A missing title or lines throws; the colours may
    // be absent.
    Creative read;
    read.title = j.at("title").get<std::string>();
    for (const auto& line : j.at("lines")) read.lines.push_back(line.get<std::string>());
    if (j.contains("background")) read.background = ReadColor(j["background"]);
    if (j.contains("accent")) read.accent = ReadColor(j["accent"]);
    c = std::move(read);
  } catch (const std::exception& e) {
    if (problem) *problem = file.string() + ": " + e.what();
  }
  return c;
}

// Keeps the result of the first load, a fallback panel included, so a file edited later is not
// read again by this painter. References stay valid as creatives are added, since map insertion
// moves no elements.
const Creative& AdvertPainter::CreativeNamed(const std::string& name) {
  auto it = creatives_.find(name);
  if (it == creatives_.end()) it = creatives_.emplace(name, LoadCreative(assets_, name)).first;
  return it->second;
}

void AdvertPainter::Paint(const AdService& ads, Vec2 screen, float ppp) {
  ImDrawList& dl = *ImGui::GetForegroundDrawList();
  // Window pixels (bottom-left origin) to ImGui points (top-left origin).
  auto at = [&](Vec2 p) { return ImVec2(p.x * ppp, (screen.y - p.y) * ppp); };
  auto text = [&](const std::string& s, float size, Vec2 centre, ImU32 color) {
    ImFont* font = imgui_.FontFor(size * ppp);
    const ImVec2 extent = font->CalcTextSizeA(size * ppp, FLT_MAX, 0, s.c_str());
    const ImVec2 c = at(centre);
    dl.AddText(font, size * ppp, {c.x - extent.x / 2, c.y - extent.y / 2}, color, s.c_str());
  };

  if (ads.shownBanner() != 0) {
    // At 1280x720 the strip is 57.6 high and 460.8 wide and starts at x = 409.6; y = 0 is the
    // bottom edge.
    const float h = std::max(40.0f, screen.y * 0.08f), w = std::min(screen.x, h * 8);
    float x = (screen.x - w) / 2, y = 0;
    switch (ads.bannerPosition()) {
      case AdPosition::Top: y = screen.y - h; break;
      case AdPosition::Bottom: break;
      case AdPosition::TopLeft: x = 0, y = screen.y - h; break;
      case AdPosition::TopRight: x = screen.x - w, y = screen.y - h; break;
      case AdPosition::BottomLeft: x = 0; break;
      case AdPosition::BottomRight: x = screen.x - w; break;
      case AdPosition::Center: y = (screen.y - h) / 2; break;
    }
    const Creative& c = CreativeNamed("banner");
    dl.AddRectFilled(at({x, y + h}), at({x + w, y}), ToColor(c.background), 6 * ppp);
    dl.AddRect(at({x, y + h}), at({x + w, y}), ToColor(c.accent), 6 * ppp, 0, 2 * ppp);
    text(c.title, h * 0.45f, {x + w / 2, y + h / 2}, ToColor(c.accent));
  }

  const ShownAdvert* shown = ads.shown();
  if (!shown) return;
  const Creative& c = CreativeNamed(shown->creative);
  dl.AddRectFilled(at({0, screen.y}), at({screen.x, 0}), ToColor(c.background));
  // A slow diagonal band of the accent, so the panel reads as a moving advert, not a frozen game.
  const float sweep = float(std::fmod(shown->seconds * 0.25, 1.0)) * (screen.x + screen.y);
  // The phase repeats every 4 seconds. At 1280x720 `sweep` runs from 0 towards 2000, taking the
  // band's lower left corner from x = -720 to 1280, past the right edge.
  dl.AddQuadFilled(at({sweep - screen.y, 0}), at({sweep - screen.y + 80, 0}), at({sweep + 80, screen.y}),
                   at({sweep, screen.y}), ToColor(c.accent, 0.12f));
  // Text scales from a height of 720: at 1080 the unit is 1.5 and the title 108 pixels.
  const float unit = screen.y / 720;
  text(c.title, 72 * unit, {screen.x / 2, screen.y * 0.62f}, ToColor(c.accent));
  for (size_t i = 0; i < c.lines.size(); ++i)
    text(c.lines[i], 30 * unit, {screen.x / 2, screen.y * 0.48f - float(i) * 42 * unit}, IM_COL32(235, 235, 240, 255));
  text("HOUSE AD", 18 * unit, {70 * unit, screen.y - 30 * unit}, IM_COL32(255, 255, 255, 140));

  // Tested first, so a rewarded advert shows its reward line and never the closing countdown.
  if (shown->format == AdFormat::Rewarded) {
    const std::string line = shown->rewardIn > 0 ? "Reward in " + std::to_string(int(std::ceil(shown->rewardIn)))
                                                 : "Reward earned";
    text(line, 36 * unit, {screen.x / 2, screen.y * 0.2f}, ToColor(c.accent));
  } else if (!shown->closable) {
    // Rounds up, and the label below stops at 1, so it never reads 0 while the advert still cannot
    // be closed.
    const int left = int(std::ceil(AdService::kCloseAfterSeconds - shown->seconds));
    text("Close in " + std::to_string(std::max(left, 1)), 24 * unit, {screen.x / 2, screen.y * 0.2f},
         IM_COL32(255, 255, 255, 160));
  }
  if (shown->closable) {
    const AdvertLayout layout(screen);
    dl.AddRectFilled(at({layout.closeMin.x, layout.closeMax.y}), at({layout.closeMax.x, layout.closeMin.y}),
                     IM_COL32(0, 0, 0, 160), 6 * ppp);
    text("X", (layout.closeMax.y - layout.closeMin.y) * 0.7f, (layout.closeMin + layout.closeMax) * 0.5f,
         IM_COL32(255, 255, 255, 255));
  }
}

}  // namespace pq::app
