#pragma once
// The size of the picture the game is drawn into. Front ends set it from their window or display
// (and again when it changes); with no display it stays at 1280×720, so cameras and UI hit tests
// in headless runs and tests see a fixed 16:9 screen.

namespace pq {

struct Screen {
  int width = 1280;  // pixels
  int height = 720;  // pixels

  // Width over height; a zero-height screen (a minimised window) reads as square, not infinite.
  float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
};

}  // namespace pq
