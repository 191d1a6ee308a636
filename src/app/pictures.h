#pragma once
// Pictures of what the player sees: the bound framebuffer read back and written as a PNG.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pq::app {

// Pixels read from the GL framebuffer, rows from the top, 3 bytes (RGB) a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  // The pixel at (x, y) counted from the bottom-left, as screen points are.
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3]; }
};

// Reads (0, 0, width, height) of the framebuffer bound for reading (the back buffer right after
// drawing, before it is shown). Needs a current GL context.
Picture ReadFramebuffer(int width, int height);

// Writes the picture as a PNG; false, with `error` saying why, when the file cannot be written.
bool WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error);

}  // namespace pq::app
