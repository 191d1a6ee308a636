/*
 * Turns resource paths into templates and materials, reading each from its JSON file on first
 * request and answering from a cache afterwards. Each kind has a loader that throws LoadError and
 * a wrapper that logs the error and returns an empty reference instead. Only successful loads are
 * cached, so a failed path is read again at the next request.
 */
#include "platform/resources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/loader.h"
#include "platform/renderer.h"

namespace pq {

Resources::Resources(Engine& engine, std::filesystem::path assetsFolder)
    : engine_(engine), assetsFolder_(std::move(assetsFolder)) {}

Resources::~Resources() = default;

// "Items/Gun" becomes resources/Items/Gun.json under the assets folder.
std::filesystem::path Resources::FileOf(std::string_view path) const {
  return assetsFolder_ / "resources" / (std::string(path) + ".json");
}

// True for a file that is merely present; loading it can still fail.
bool Resources::Exists(std::string_view path) const {
  return cache_.contains(path) || materials_.contains(path) || std::filesystem::is_regular_file(FileOf(path));
}

const Template& Resources::LoadOrThrow(std::string_view path) {
  if (auto it = cache_.find(path); it != cache_.end()) return *it->second;
  const std::string key(path);
  if (loading_.contains(key))
    throw LoadError(FileOf(path).string(), 1, 1, "", "template \"" + key + "\" contains itself");
  // Must be set before the file is read, since reading can come back here for the templates it
  // names. If A names B and B names A, the second request for A finds this mark and throws instead
  // of recursing without end.
  loading_[key] = true;
  try {
    ObjectTree tree = LoadObjectFile(engine_, FileOf(path), true);
    loading_.erase(key);
    return Add(key, std::move(tree));
  } catch (...) {
    // A mark left behind would make the next attempt report that the template contains itself.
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

// Adding under a path already in use destroys the earlier template, so references to that one end
// there.
const Template& Resources::Add(std::string path, ObjectTree tree) {
  auto t = std::make_unique<Template>(path, std::move(tree));
  const Template& added = *t;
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
  const std::string file = FileOf(path).string();
  // Binary mode keeps the bytes as they are in the file, so error offsets match the text.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LoadError(file, 1, 1, "", "missing material \"" + std::string(path) + "\"");
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1, with 0 for no position, and an error at the end of input can
    // lie past the text.
    const size_t at = std::min(e.byte == 0 ? 0 : e.byte - 1, text.size());
    const auto lines = std::count(text.begin(), text.begin() + ptrdiff_t(at), '\n');
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t column = lineStart == std::string::npos || at == 0 ? at + 1 : at - lineStart;
    throw LoadError(file, int(lines) + 1, int(column), "", std::string("bad JSON: ") + e.what());
  }
  auto material = std::make_shared<Material>();
  material->name = std::filesystem::path(std::string(path)).filename().string();
  MaterialFileContext context;
  try {
    ReadMaterial(*material, j, context);
  } catch (const FieldError& e) {
    auto [line, column] = LocateJsonPointer(text, e.pointer());
    throw LoadError(file, line, column, e.pointer(), e.what());
  }
  // Every later request shares this one Material, so a change to it shows wherever it is used.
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
