/*
 * Rebuilds the pause menu on every frame it is open and hands the button pressed back to the
 * caller. Volume, mute and hints are written straight into the caller's values. Only Resume closes
 * the menu here; after Restart or Quit it stays open until the caller closes it.
 */
#include "app/frontend/pause_menu.h"

#include <imgui.h>

#include <algorithm>

namespace pq::app {

MenuChoice PauseMenu::Draw(float pointsWide, float pointsHigh, SoundSettings& sound, bool restartAllowed, bool* hints) {
  if (!open_) return MenuChoice::None;
  MenuChoice choice = MenuChoice::None;
  // The menu grows with the window like the HUD does, from a 720-high reference.
  const float scale = std::max(pointsHigh / 720.0f, 0.5f);
  ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {pointsWide, pointsHigh}, IM_COL32(0, 0, 0, 110));
  ImGui::SetNextWindowPos({pointsWide * 0.5f, pointsHigh * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  // A height of 0 lets ImGui fit the window to its contents, which vary with the sound and hints
  // rows.
  ImGui::SetNextWindowSize({360 * scale, 0});
  ImGui::Begin("Paused", nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  ImGui::SetWindowFontScale(scale * 0.75f);
  const ImVec2 button(-1, 40 * scale);
  if (ImGui::Button("Resume", button)) choice = MenuChoice::Resume;
  if (!restartAllowed) ImGui::BeginDisabled();
  if (ImGui::Button("Restart", button)) choice = MenuChoice::Restart;
  if (!restartAllowed) ImGui::EndDisabled();
  if (ImGui::Button("Quit", button)) choice = MenuChoice::Quit;
  ImGui::Separator();
  if (!sound.available) {
    ImGui::TextDisabled("No sound device");
    ImGui::BeginDisabled();
  }
  float percent = sound.volume * 100;
  // Typing a number into the slider with Ctrl+click can pass its ends: 150 would become 1.5 and is
  // held to 1.
  if (ImGui::SliderFloat("Volume", &percent, 0, 100, "%.0f%%")) sound.volume = std::clamp(percent / 100, 0.0f, 1.0f);
  ImGui::Checkbox("Mute", &sound.muted);
  if (!sound.available) ImGui::EndDisabled();
  if (hints) {
    ImGui::Separator();
    ImGui::Checkbox("Hints", hints);
  }
  ImGui::End();
  if (choice == MenuChoice::Resume) open_ = false;
  return choice;
}

}  // namespace pq::app
