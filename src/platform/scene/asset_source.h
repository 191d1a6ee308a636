#pragma once
// What a file being loaded may name by resource path: templates ("@Items/Gun") and materials
// ("@Materials/Brick"). The engine's Resources is the one source; the loader sees only this, so
// loading a file and keeping the library of loaded files stay two separate ideas.

#include <string>
#include <string_view>

#include "platform/scene/type_builder.h"

namespace pq {

class Template;

// Why `path` is no name inside the assets folder (it is absolute, or climbs out of it with ".."),
// or empty when it is one. Names that come from files are held to it, so no file can make the
// game read outside its assets.
std::string OutsideAssetsProblem(std::string_view path);

class AssetSource {
 public:
  // Loaded already, added in code, or present as a file.
  virtual bool Exists(std::string_view path) const = 0;
  // Both throw LoadError naming the named file's own problem.
  virtual const Template& LoadOrThrow(std::string_view path) = 0;
  virtual MaterialRef LoadMaterialOrThrow(std::string_view path) = 0;

 protected:
  ~AssetSource() = default;
};

}  // namespace pq
