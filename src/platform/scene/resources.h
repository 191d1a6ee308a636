#pragma once
// Templates by resource path: "Characters/Character" is assets/resources/Characters/Character.json.
// Each is loaded once and kept for the engine's lifetime.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/asset_source.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/template.h"
#include "platform/scene/template_ref.h"

namespace pq {

class Engine;

class Resources final : public AssetSource {
 public:
  Resources(Engine& engine, std::filesystem::path assetsFolder);
  ~Resources();

  // Game code's way in: a missing or broken template logs one warning naming the file and the
  // problem, and gives an empty reference (Instantiate of which ends the calling hook).
  TemplateRef Load(std::string_view path);
  // The loader's way in: throws LoadError.
  const Template& LoadOrThrow(std::string_view path) override;
  // A template built in code (tests, tools), under a resource path.
  const Template& Add(std::string path, ObjectTree tree);

  // Materials by resource path ("Materials/Brick"), each read once and shared. Game code's way:
  // a missing or broken file logs one warning and gives null. The loader's way throws LoadError
  // naming the material's own file.
  MaterialRef LoadMaterial(std::string_view path);
  MaterialRef LoadMaterialOrThrow(std::string_view path) override;

  // Loaded already, added in code, or present as a file.
  bool Exists(std::string_view path) const override;
  std::filesystem::path FileOf(std::string_view path) const;
  const std::filesystem::path& assetsFolder() const { return assetsFolder_; }

 private:
  Engine& engine_;
  std::filesystem::path assetsFolder_;
  std::map<std::string, std::unique_ptr<Template>, std::less<>> cache_;
  std::map<std::string, bool, std::less<>> loading_;  // paths being loaded: a cycle is an error
  std::map<std::string, MaterialRef, std::less<>> materials_;
};

}  // namespace pq
