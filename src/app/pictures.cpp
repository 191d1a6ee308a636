#include "app/pictures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "platform/view/render/gl/gl_api.h"

namespace pq::app {

Picture ReadFramebuffer(int width, int height) {
  Picture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  if (p.rgb.empty()) return p;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);  // rows of 3-byte pixels are not 4-byte aligned
  std::vector<uint8_t> bottomUp(p.rgb.size());
  glReadPixels(0, 0, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL's first row is the bottom one; image files start at the top.
  const size_t row = size_t(p.width) * 3;
  for (int y = 0; y < p.height; ++y)
    std::memcpy(&p.rgb[size_t(y) * row], &bottomUp[size_t(p.height - 1 - y) * row], row);
  return p;
}

bool WritePng(const Picture& picture, const std::filesystem::path& file) {
  if (picture.rgb.empty()) return false;
  return stbi_write_png(file.c_str(), picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) != 0;
}

}  // namespace pq::app
