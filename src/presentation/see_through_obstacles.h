#pragma once
// Keeps its node (placed at the player) visible from the camera: an object blocking the line of
// sight wears the see-through material until the view is clear. One object at a time.

#include <vector>

#include "platform/scene/component.h"
#include "platform/view/renderer.h"

namespace pq {

class Camera;

class SeeThroughObstacles : public Component {
 public:
  static constexpr std::string_view kTypeName = "SeeThroughObstacles";
  using Base = Component;
  static constexpr float kSightDistance = 10;  // metres towards the camera

  Ref<Camera> TheCam;
  MaterialRef SeeThroughMat;
  std::vector<MaterialRef> SavedMat;  // the see-through object's own materials
  Ref<SceneObject> ActiveObj;

  void OnFrame() override;

  static void Reflect(TypeBuilder<SeeThroughObstacles>& t);

 private:
  void Restore();
};

}  // namespace pq
