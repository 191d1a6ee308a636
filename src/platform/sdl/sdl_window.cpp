#include "platform/sdl/sdl_window.h"

#include <SDL.h>

namespace pq::sdl {

std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string& error) {
  // The driver is chosen when video starts, so the hint must come first; a process that already
  // runs video (a window and an offscreen picture at once) keeps the driver it has.
  if (settings.offscreen && !SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // One more hold on the GL library that is never let go: without it the last window to close
  // unloads Mesa, and the next one (a test's, a picture run's) pays for llvmpipe's start-up again.
  // It also keeps the driver's own leftovers nameable for the leak checker.
  SDL_GL_LoadLibrary(nullptr);
  std::unique_ptr<Window> w(new Window);
  w->offscreen_ = settings.offscreen;
#ifdef __EMSCRIPTEN__
  // WebGL2. Its default framebuffer is not multisampled unless asked, so the scene drawn at a
  // reduced scale may still be blitted into it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (!settings.offscreen) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.width,
                                settings.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;  // the destructor still stops video
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
#ifdef __EMSCRIPTEN__
    error = std::string("cannot create a WebGL2 context: ") + SDL_GetError();
#else
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
#endif
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // Adaptive vsync first (tears only when a frame is late), then plain; neither exists offscreen,
  // where frames are never shown anyway.
  if (settings.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!settings.vsync) SDL_GL_SetSwapInterval(0);
  if (settings.fullscreen) w->SetFullscreen(true);
  return w;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 Window::Size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

void Window::SetFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void Window::Present() { SDL_GL_SwapWindow(window_); }

}  // namespace pq::sdl
