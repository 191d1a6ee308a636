#pragma once
// A security door (a vault door, a cell door) that is blown out of its frame as a free body.

#include "platform/scene/component.h"

namespace pq {

class SecurityDoor : public Component {
 public:
  static constexpr std::string_view kTypeName = "SecurityDoor";
  using Base = Component;
  static constexpr int kBlownLayer = 11;
  static constexpr int kDefaultLayer = 0;
  static constexpr float kThrowForce = -1000;  // along the door's forward: out of the frame backwards

  Vec3 StartPos{0};  // local, recorded on start
  Vec3 StartRot{0};  // local Euler angles, recorded on start

  // Out of its frame: a free body on the door's object is what it is blown open into.
  bool IsBlownOpen() const;

  void OnStart() override;
  // Bound in the scene to the door's Health._Death; a door already blown open stays as it is.
  void Destroy();
  // A closed door keeps whatever damage it has taken.
  void ResetObj();
  static void SetLayerRecursively(Ref<SceneObject> obj, int newLayer);

  static void Reflect(TypeBuilder<SecurityDoor>& t);
};

}  // namespace pq
