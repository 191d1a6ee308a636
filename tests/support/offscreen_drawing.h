#pragma once
// A test fixture that draws a game world through SDL's offscreen driver: a real GL context (Mesa's
// llvmpipe) with no display. Skips the test where no context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/frontend/frame_drawer.h"
#include "app/frontend/pictures.h"
#include "support/game_world.h"

namespace pq::test {

class OffscreenDrawing : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    window_ = sdl::Window::Open({.offscreen = true}, error);
    if (!window_) GTEST_SKIP() << "no GL context can be created here: " << error;
    drawer_ = std::make_unique<app::FrameDrawer>(*window_, PQ_FONT_FILE);
  }
  void TearDown() override {
    drawer_.reset();
    window_.reset();
  }
  // The world's frame as the player would see it at 1280×720.
  app::Picture Draw() {
    drawer_->Draw(world_.engine());
    return app::ReadFramebuffer(1280, 720);
  }

  GameWorld world_;
  std::unique_ptr<sdl::Window> window_;
  std::unique_ptr<app::FrameDrawer> drawer_;
};

}  // namespace pq::test
