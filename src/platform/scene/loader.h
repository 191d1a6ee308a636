#pragma once
// Scene and template files (JSON). A file is an object with an "objects" array; each entry is a
// scene object or a placed template instance:
//
//   {"id": "player", "name": "Player", "tag": "Player", "layer": 0, "active": true,
//    "parent": "city", "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Character", "MoveSpeed": 5, "TheMan": "hub/GameManager"}]}
//   {"id": "gun", "template": "@Items/Gun", "parent": "player", "position": [0, 1, 0],
//    "components": [{"type": "Item", "FireRate": 0.5}]}       // overrides on the instance root
//
// A field whose name the entry itself uses goes in a nested object: {"type": "Vehicle",
// "fields": {"type": "Cop"}}.
//
// Poses are local to the parent; rotations are Euler angles in degrees. A reference names an
// object by id, a descendant by child names after dots ("gun.Muzzle") and a component after a
// slash ("player/Character"). A template reference is "@" and a resource path.
//
// A file that does not parse, names an unknown type, field, id or template, or gives a value of the
// wrong type is refused whole with one LoadError naming the file, the line and column, the JSON
// pointer and the problem. Nothing of it is left behind.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/scene/json_file.h"
#include "platform/scene/scene_object.h"

namespace pq {

class Engine;

// Builds the objects of a file, detached; the caller attaches them or keeps them as a template.
// `requireSingleRoot` holds for templates.
ObjectTree LoadObjectFile(Engine& engine, const std::filesystem::path& file, bool requireSingleRoot);
ObjectTree LoadObjectText(Engine& engine, std::string_view text, const std::string& fileName, bool requireSingleRoot);

}  // namespace pq
