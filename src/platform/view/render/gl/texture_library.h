#pragma once
// Pictures for the texture names materials use, painted in code. They are mostly light greys so
// the material's colour tints them; a name with no picture here draws as plain colour.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pq::gl {

struct TextureImage {
  int width = 0;   // pixels, a power of two so mipmaps and wrapping behave
  int height = 0;
  std::vector<uint8_t> rgba;  // rows from the top, 4 bytes a pixel
  // How many metres of surface one repeat covers; 0 stretches the picture once over each face
  // (a banknote's print), whatever the object's size.
  float metresPerTile = 0;
};

// "brick", "asphalt", "water", "banknote", "planks"; nullopt for any other name.
std::optional<TextureImage> PaintTexture(std::string_view name);

}  // namespace pq::gl
