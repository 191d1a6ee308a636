#include "app/pictures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "app/file_write.h"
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

bool WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error) {
  if (picture.rgb.empty()) {
    error = file.string() + ": nothing was drawn to take a picture of";
    return false;
  }
  // Encoded in memory and written whole: the library's own file writer does not tell a full disk
  // from success, and would leave an empty file under the picture's name.
  std::string bytes;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
  };
  if (stbi_write_png_to_func(append, &bytes, picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) == 0) {
    error = file.string() + ": the picture could not be encoded";
    return false;
  }
  return WriteWholeFile(file, bytes, error);
}

}  // namespace pq::app
