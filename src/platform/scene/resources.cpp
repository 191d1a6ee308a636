/*
 * Turns resource names into templates and materials. A request first looks in the map of what is
 * already loaded; only on a miss is the name checked, the file read and the result stored. The
 * throwing calls do the work, and the non-throwing ones wrap them, turning a LoadError into a
 * logged warning and an empty result.
 */
#include "platform/scene/resources.h"

#include "platform/engine.h"
#include "platform/scene/json_file.h"
#include "platform/scene/loader.h"
#include "platform/view/renderer.h"

namespace pq {

// Judges the text of the path alone and returns the complaint, or an empty string when there is
// none. Any ".." part is refused, even in "A/../B", which would stay inside.
std::string OutsideAssetsProblem(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  // On Windows "C:x" and "\x" have a root yet are not absolute, hence the second test.
  if (p.is_absolute() || p.has_root_path()) return "\"" + std::string(path) + "\" is absolute; names are relative to the assets folder";
  for (const auto& part : p)
    if (part == "..") return "\"" + std::string(path) + "\" climbs out of the assets folder with \"..\"";
  return {};
}

Resources::Resources(Engine& engine, std::filesystem::path assetsFolder)
    : engine_(engine), assetsFolder_(std::move(assetsFolder)) {}

Resources::~Resources() = default;

std::filesystem::path Resources::FileOf(std::string_view path) const {
  // Appended as text because replace_extension would turn "Crate.v2" into "Crate.json".
  return assetsFolder_ / "resources" / (std::string(path) + ".json");
}

bool Resources::Exists(std::string_view path) const {
  if (!OutsideAssetsProblem(path).empty()) return false;
  // The non-throwing form: a name the file system refuses (too long, say) is simply not there.
  std::error_code error;
  return cache_.contains(path) || materials_.contains(path) || std::filesystem::is_regular_file(FileOf(path), error);
}

const Template& Resources::LoadOrThrow(std::string_view path) {
  if (auto it = cache_.find(path); it != cache_.end()) return *it->second;
  if (const std::string problem = OutsideAssetsProblem(path); !problem.empty())
    throw LoadError(std::string(path), 1, 1, "", "refused template " + problem);
  const std::string key(path);
  // The key stays in the map while its load is on the stack, so if A leads to B and B back to A,
  // the second request for A ends here instead of recursing without end.
  if (loading_.contains(key))
    throw LoadError(FileOf(path).string(), 1, 1, "", "template \"" + key + "\" contains itself");
  loading_[key] = true;
  try {
    ObjectTree tree = LoadObjectFile(engine_, FileOf(path), true);
    loading_.erase(key);
    return Add(key, std::move(tree));
  } catch (...) {
    // Without this a failed load would leave its key behind, and the next try would be reported as
    // a cycle.
    loading_.erase(key);
    throw;
  }
}

TemplateRef Resources::Load(std::string_view path) {
  try {
    return {&LoadOrThrow(path), std::string(path)};
  } catch (const LoadError& e) {
    engine_.log().Warn(e.what());
    return {nullptr, std::string(path)};
  }
}

const Template& Resources::Add(std::string path, ObjectTree tree) {
  auto t = std::make_unique<Template>(path, std::move(tree));
  const Template& added = *t;
  // Replacing an entry frees the earlier template, so references to it must not outlive this.
  cache_[std::move(path)] = std::move(t);
  return added;
}

namespace {
// A material file names nothing else, so only the field positions matter here.
class MaterialFileContext final : public ReadContext {
 public:
  Handle ResolveReference(const nlohmann::json&, const TypeInfo*) override { Fail("a material refers to no object"); }
  TemplateRef ResolveTemplate(const nlohmann::json&) override { Fail("a material refers to no template"); }
};
}  // namespace

MaterialRef Resources::LoadMaterialOrThrow(std::string_view path) {
  if (auto it = materials_.find(path); it != materials_.end()) return it->second;
  if (const std::string problem = OutsideAssetsProblem(path); !problem.empty())
    throw LoadError(std::string(path), 1, 1, "", "refused material " + problem);
  const std::filesystem::path file = FileOf(path);
  std::error_code error;
  if (!std::filesystem::exists(file, error)) throw LoadError(file.string(), 1, 1, "", "missing material \"" + std::string(path) + "\"");
  const JsonDocument document = ReadJsonFile(file);
  auto material = std::make_shared<Material>();
  // "Materials/Brick" is named "Brick".
  material->name = std::filesystem::path(std::string(path)).filename().string();
  MaterialFileContext context;
  try {
    ReadMaterial(*material, document.value, context);
  } catch (const FieldError& e) {
    throw document.ErrorAt(e.pointer(), e.what());
  }
  // Stored only once fully read, so a failed material is read afresh on the next request.
  materials_.emplace(std::string(path), material);
  return material;
}

MaterialRef Resources::LoadMaterial(std::string_view path) {
  try {
    return LoadMaterialOrThrow(path);
  } catch (const LoadError& e) {
    engine_.log().Warn(e.what());
    return nullptr;
  }
}

}  // namespace pq
