#include "app/commands/path_command.h"

#include <nlohmann/json.hpp>

#include "app/run/file_write.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene/json_file.h"
#include "platform/scene/loader.h"
#include "population/path_builder.h"

namespace pq::app {

namespace {

using Json = nlohmann::ordered_json;  // keeps the file's own key order

struct Refusal {
  std::string message;
};

Json ReadScene(const std::filesystem::path& file) {
  try {
    Json scene = Json::parse(ReadJsonFileText(file));
    if (!scene.is_object()) throw Refusal{file.string() + ": the file is not a JSON object"};
    return scene;
  } catch (const LoadError& e) {
    throw Refusal{e.what()};
  } catch (const Json::exception& e) {
    // Parse errors and numbers beyond a double alike.
    throw Refusal{file.string() + ": bad JSON: " + e.what()};
  }
}

// A member that is not a string (a number where an id belongs) matches nothing here; the load
// check below then says what is wrong with it.
std::string StringMember(const Json& entry, const char* name) {
  if (!entry.is_object()) return "";
  const auto it = entry.find(name);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

Json& PathBuilderOf(Json& objects, const std::string& id, const std::filesystem::path& file) {
  for (Json& entry : objects) {
    if (StringMember(entry, "id") != id) continue;
    Json& components = entry["components"];
    if (components.is_array())
      for (Json& c : components)
        if (StringMember(c, "type") == PathBuilder::kTypeName) return c;
    throw Refusal{file.string() + ": \"" + id + "\" has no PathBuilder"};
  }
  throw Refusal{file.string() + ": no object with the id \"" + id + "\""};
}

bool IdTaken(const Json& objects, const std::string& id) {
  for (const Json& entry : objects)
    if (StringMember(entry, "id") == id) return true;
  return false;
}

std::string FreeId(const Json& objects, const std::string& path, size_t index) {
  std::string id = path + "p" + std::to_string(index);
  while (IdTaken(objects, id)) id += "x";
  return id;
}

void CheckLoads(const std::string& text, const std::filesystem::path& file) {
  Engine engine;
  try {
    LoadObjectText(engine, text, file.string(), false);
  } catch (const LoadError& e) {
    throw Refusal{e.what()};
  }
}

}  // namespace

int RunPathAdd(const PathAddRequest& request, std::ostream& out, std::ostream& err) {
  try {
    Json scene = ReadScene(request.scene);
    Json& objects = scene["objects"];
    if (!objects.is_array()) throw Refusal{request.scene.string() + ": missing \"objects\" array"};
    Json& builder = PathBuilderOf(objects, request.path, request.scene);
    Json& points = builder["WaypointObjs"];
    if (points.is_null()) points = Json::array();
    if (!points.is_array()) throw Refusal{request.scene.string() + ": WaypointObjs of \"" + request.path + "\" is not an array"};

    // Named by count, as the editing command names them, so a removed last name is used again.
    const size_t index = points.size();
    const std::string id = FreeId(objects, request.path, index);
    const Vec3 at = request.at + Vec3(0, PathBuilder::kRaise, 0);
    objects.push_back(Json{{"id", id},
                           {"name", "Point" + std::to_string(index)},
                           {"parent", request.path},
                           {"layer", PathBuilder::kWaypointLayer},
                           {"position", {at.x, at.y, at.z}},
                           {"components", Json::array({Json{{"type", BoxShape::kTypeName}}})}});
    points.push_back(id);

    const std::string text = scene.dump(1) + "\n";
    CheckLoads(text, request.scene);
    std::string error;
    if (!WriteWholeFile(request.scene, text, error)) throw Refusal{error};
    out << "added " << id << " to " << request.path << " (" << index + 1 << " waypoints)\n";
    return kPathOk;
  } catch (const Refusal& r) {
    err << r.message << '\n';
    return kPathRefused;
  } catch (const Json::exception& e) {
    // A shape of file the checks above did not foresee: still a refusal, never a crash.
    err << request.scene.string() << ": " << e.what() << '\n';
    return kPathRefused;
  }
}

}  // namespace pq::app
