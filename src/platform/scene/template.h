#pragma once
// A template: a detached object tree, registered for Refs but never in the scene, so it gets no
// hooks. Instantiate copies it into the scene.

#include <string>

#include "platform/scene/scene_object.h"

namespace pq {

class Template {
 public:
  Template(std::string path, ObjectTree tree) : path_(std::move(path)), tree_(std::move(tree)) {}
  const std::string& path() const { return path_; }
  SceneObject& root() const { return *tree_.root(); }

 private:
  std::string path_;
  ObjectTree tree_;
};

}  // namespace pq
