#pragma once
// The game's window and its OpenGL 3.3 core context, through SDL2. With `offscreen` it opens on
// SDL's offscreen video driver instead: a real GL context (Mesa's, over EGL) with no display, for
// pictures from headless runs and for tests.

#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct SDL_Window;

namespace pq::sdl {

struct WindowSettings {
  std::string title = "Pebblequay";
  int width = 1280;  // pixels
  int height = 720;
  bool offscreen = false;
  bool fullscreen = false;  // desktop-sized borderless
  bool vsync = true;
};

class Window {
 public:
  // Null with `error` set when SDL's video or the GL context cannot be had.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* handle() const { return window_; }
  void* glContext() const { return context_; }
  bool offscreen() const { return offscreen_; }
  // The picture's size in pixels (on high-density displays more than the window's size in points).
  glm::ivec2 DrawableSize() const;
  // The window's size in the units of mouse and touch events.
  glm::ivec2 Size() const;
  bool fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool on);
  void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
  // Shows the frame just drawn (waits for the display's refresh when vsync is on).
  void Present();

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool offscreen_ = false;
  bool fullscreen_ = false;
};

}  // namespace pq::sdl
