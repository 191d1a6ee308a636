/*
 * Adds one waypoint to a path in a scene's JSON file. RunPathAdd parses the file, finds the path's
 * builder component, appends a point object, lists its id in the builder, and has the loader try
 * the resulting text before the scene is replaced. The helpers throw Refusal with a finished
 * message, which RunPathAdd turns into a line on err and the kPathRefused code.
 */
#include "app/path_command.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene/loader.h"
#include "population/path_builder.h"

namespace pq::app {

namespace {

using Json = nlohmann::ordered_json;  // keeps the file's own key order

struct Refusal {
  std::string message;
};

Json ReadScene(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Refusal{file.string() + ": cannot read the file"};
  try {
    return Json::parse(in);
  } catch (const Json::parse_error& e) {
    throw Refusal{file.string() + ": bad JSON: " + e.what()};
  }
}

// The first entry with this id decides; a later duplicate is not looked at. The result refers into
// the parsed scene, so edits through it end up in the text that is written.
Json& PathBuilderOf(Json& objects, const std::string& id, const std::filesystem::path& file) {
  for (Json& entry : objects) {
    if (!entry.is_object() || entry.value("id", "") != id) continue;
    for (Json& c : entry["components"])
      if (c.is_object() && c.value("type", "") == PathBuilder::kTypeName) return c;
    throw Refusal{file.string() + ": \"" + id + "\" has no PathBuilder"};
  }
  throw Refusal{file.string() + ": no object with the id \"" + id + "\""};
}

bool IdTaken(const Json& objects, const std::string& id) {
  for (const Json& entry : objects)
    if (entry.is_object() && entry.value("id", "") == id) return true;
  return false;
}

// For path "Road" and index 2 this tries "Roadp2", then "Roadp2x", then "Roadp2xx", until no
// object has that id.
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
    // Indexing with a missing key yields null, which here means a path with no waypoints yet.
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
    // The push_back above may have moved the entries of objects, but a moved value keeps its
    // nested storage, so points still refers to the builder's list.
    points.push_back(id);

    const std::string text = scene.dump(1) + "\n";
    // Tried before anything is written: a scene the loader rejects leaves the file on disk as it
    // was.
    CheckLoads(text, request.scene);
    // Written whole to a neighbour first, so a failed write never leaves half a scene behind.
    const std::filesystem::path fresh = request.scene.string() + ".new";
    {
      std::ofstream f(fresh, std::ios::binary | std::ios::trunc);
      f << text;
      if (!f) throw Refusal{fresh.string() + ": cannot write"};
    }
    std::filesystem::rename(fresh, request.scene);
    out << "added " << id << " to " << request.path << " (" << index + 1 << " waypoints)\n";
    return kPathOk;
  } catch (const Refusal& r) {
    err << r.message << '\n';
    return kPathRefused;
  }
}

}  // namespace pq::app
