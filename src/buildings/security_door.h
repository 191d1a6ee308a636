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

  // How the door leaves its frame, designer-set so that each door clears its own doorway: the body
  // it gets (kg), how far it moves at once (metres, world axes), the turn added to its local Euler
  // angles (degrees) and the push along its forward (newtons, over one physics step; negative
  // throws it backwards). The defaults are a 1 kg body moved a metre along world z and thrown back
  // with 1000 N, which suits no door in particular.
  float BlownMass = 1;
  Vec3 BlownMove{0, 0, 1};
  Vec3 BlownTurn{0};
  float BlownPush = kThrowForce;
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
