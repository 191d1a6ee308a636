#include "platform/view/render/gl/texture_library.h"

#include <algorithm>
#include <cmath>

namespace pq::gl {

namespace {

// A repeatable pseudo-random value in [0, 1) per integer point: textures look the same every run.
float Hash(int x, int y, int salt) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xFFFFFF) / float(0x1000000);
}

// Smooth value noise that wraps every `period` cells, so the texture tiles without a seam.
float Noise(float x, float y, int period, int salt) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  const auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, salt); };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

class Canvas {
 public:
  Canvas(int size, float metresPerTile) {
    image_.width = image_.height = size;
    image_.rgba.assign(size_t(size) * size_t(size) * 4, 255);
    image_.metresPerTile = metresPerTile;
  }
  int size() const { return image_.width; }
  void Set(int x, int y, float r, float g, float b) {
    uint8_t* p = &image_.rgba[(size_t(y) * size_t(image_.width) + size_t(x)) * 4];
    p[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
    p[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
    p[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
  }
  void Grey(int x, int y, float v) { Set(x, y, v, v, v); }
  TextureImage Take() { return std::move(image_); }

 private:
  TextureImage image_;
};

// Courses of bricks, each course offset by half a brick, in pale mortar.
TextureImage Brick() {
  Canvas c(128, 2.0f);
  constexpr int kCourse = 16, kBrick = 32, kMortar = 2;
  for (int y = 0; y < c.size(); ++y) {
    const int course = y / kCourse;
    for (int x = 0; x < c.size(); ++x) {
      const int shifted = x + (course % 2) * kBrick / 2;
      const bool mortar = y % kCourse < kMortar || shifted % kBrick < kMortar;
      const int brick = (shifted / kBrick) % (c.size() / kBrick);
      const float shade = 0.78f + 0.18f * Hash(brick, course, 1) + 0.06f * Noise(x / 4.0f, y / 4.0f, 32, 2);
      c.Grey(x, y, mortar ? 1.0f : shade);
    }
  }
  return c.Take();
}

// Fine grit with darker patches and a faint worn lane.
TextureImage Asphalt() {
  Canvas c(128, 4.0f);
  for (int y = 0; y < c.size(); ++y)
    for (int x = 0; x < c.size(); ++x) {
      const float grit = Hash(x, y, 3);
      const float patch = Noise(x / 16.0f, y / 16.0f, 8, 4);
      c.Grey(x, y, 0.82f + 0.1f * grit + 0.12f * patch);
    }
  return c.Take();
}

// Soft ripples: two noise layers, brightest on the crests.
TextureImage Water() {
  Canvas c(128, 8.0f);
  for (int y = 0; y < c.size(); ++y)
    for (int x = 0; x < c.size(); ++x) {
      const float a = Noise(x / 16.0f, y / 16.0f, 8, 5);
      const float b = Noise(x / 8.0f + 3, y / 8.0f, 16, 6);
      const float crest = std::pow(std::clamp(1 - std::abs(a + b - 1) * 2.5f, 0.0f, 1.0f), 3.0f);
      const float v = 0.85f + 0.15f * crest;
      c.Set(x, y, v, v, std::min(1.0f, v + 0.05f));
    }
  return c.Take();
}

// A note: a dark frame, a pale inner panel and a round portrait field in the middle.
TextureImage Banknote() {
  Canvas c(64, 0.0f);
  const float mid = 31.5f;
  for (int y = 0; y < c.size(); ++y)
    for (int x = 0; x < c.size(); ++x) {
      const int edge = std::min({x, y, c.size() - 1 - x, c.size() - 1 - y});
      const float r = std::hypot(float(x) - mid, float(y) - mid);
      float v = 0.92f;
      if (edge < 3) v = 0.55f;
      else if (edge < 6) v = 0.8f;
      if (r < 14) v = r > 11 ? 0.6f : 0.75f + 0.1f * Noise(x / 3.0f, y / 3.0f, 64, 7);
      c.Grey(x, y, v);
    }
  return c.Take();
}

// Boards along x with dark gaps and grain.
TextureImage Planks() {
  Canvas c(128, 2.0f);
  constexpr int kBoard = 16;
  for (int y = 0; y < c.size(); ++y)
    for (int x = 0; x < c.size(); ++x) {
      const int board = y / kBoard;
      const bool gap = y % kBoard == 0;
      const float grain = Noise(x / 12.0f + float(board) * 7, y / 1.5f, 64, 8);
      c.Grey(x, y, gap ? 0.45f : 0.78f + 0.12f * grain + 0.08f * Hash(board, 0, 9));
    }
  return c.Take();
}

}  // namespace

std::optional<TextureImage> PaintTexture(std::string_view name) {
  if (name == "brick") return Brick();
  if (name == "asphalt") return Asphalt();
  if (name == "water") return Water();
  if (name == "banknote") return Banknote();
  if (name == "planks") return Planks();
  return std::nullopt;
}

}  // namespace pq::gl
