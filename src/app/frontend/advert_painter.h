#pragma once
// The house adverts as the player sees them: a full-screen panel over the game (its close button
// once the advert allows it, a rewarded advert's countdown) and the banner strip at its position.
// Creatives are small files under assets/ads/: a title, a few lines and two colours.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/frontend/imgui_session.h"
#include "platform/math.h"
#include "platform/services/ads.h"
#include "platform/view/advert_layout.h"

namespace pq::app {

struct Creative {
  std::string title;
  std::vector<std::string> lines;
  Color background{0.08f, 0.1f, 0.16f, 1};
  Color accent{0.95f, 0.75f, 0.2f, 1};
};

// Reads assets/ads/<name>.json; a missing or broken file gives a plain panel with the name as its
// title (an advert never stops the game), and `problem` says what was wrong.
Creative LoadCreative(const std::filesystem::path& assets, const std::string& name, std::string* problem = nullptr);

class AdvertPainter {
 public:
  AdvertPainter(const ImGuiSession& imgui, std::filesystem::path assets) : imgui_(imgui), assets_(std::move(assets)) {}
  // Queues the banner and the full-screen advert on ImGui's foreground list, over the HUD.
  void Paint(const AdService& ads, Vec2 screen, float pointsPerPixel);

 private:
  const Creative& CreativeNamed(const std::string& name);
  const ImGuiSession& imgui_;
  std::filesystem::path assets_;
  std::map<std::string, Creative> creatives_;
};

}  // namespace pq::app
