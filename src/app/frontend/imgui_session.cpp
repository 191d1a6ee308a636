/*
 * Ties one ImGui context to one window: the constructor loads the HUD's font at several sizes and
 * starts the SDL2 and OpenGL 3 backends, and the destructor undoes this in reverse. Each frame,
 * events go in through HandleEvent, and BeginFrame must come before anything is queued and
 * EndFrame after it.
 */
#include "app/frontend/imgui_session.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <filesystem>
#include <stdexcept>

namespace pq::app {

ImGuiSession::ImGuiSession(sdl::Window& window, const std::string& fontFile) {
  if (!std::filesystem::exists(fontFile)) throw std::runtime_error(fontFile + ": the HUD font is missing");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini beside the game: the menu has no layout to remember
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  for (size_t i = 0; i < std::size(kFontSizes); ++i) {
    fonts_[i] = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), kFontSizes[i]);
    if (!fonts_[i]) throw std::runtime_error(fontFile + ": not a font ImGui can read");
  }
  io.FontDefault = fonts_[1];
  io.Fonts->Build();
  // Glyph boxes exist only once the atlas is built. An H 80 units high in the 128 face would give
  // a ratio of 0.625.
  if (const ImFontGlyph* h = fonts_[3]->FindGlyph('H')) capRatio_ = (h->Y1 - h->Y0) / fonts_[3]->FontSize;
#ifdef __EMSCRIPTEN__
  const char* const glslVersion = "#version 300 es";
#else
  const char* const glslVersion = "#version 330 core";
#endif
  if (!ImGui_ImplSDL2_InitForOpenGL(window.handle(), window.glContext()) || !ImGui_ImplOpenGL3_Init(glslVersion)) {
    ImGui::DestroyContext();
    throw std::runtime_error("ImGui cannot start on this window");
  }
}

ImGuiSession::~ImGuiSession() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

bool ImGuiSession::HandleEvent(const SDL_Event& event) {
  // ImGui sees every event, even those the game also gets, so its picture of buttons and keys
  // stays current.
  ImGui_ImplSDL2_ProcessEvent(&event);
  const ImGuiIO& io = ImGui::GetIO();
  const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                     event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEWHEEL;
  const bool keys = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
  return (mouse && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

void ImGuiSession::BeginFrame() {
  // The backends go first: the SDL2 one supplies the window size and time step that
  // ImGui::NewFrame reads.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void ImGuiSession::EndFrame() {
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

ImFont* ImGuiSession::FontFor(float pixels) const {
  // The sizes ascend, so the first match is the smallest that needs at most slight enlarging: 35
  // pixels needs 31.5 and takes the 32 face, 36 needs 32.4 and takes 64.
  for (ImFont* f : fonts_)
    if (f->FontSize >= pixels * 0.9f) return f;
  return fonts_[3];
}

}  // namespace pq::app
