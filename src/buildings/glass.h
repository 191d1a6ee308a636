#pragma once
// A breakable glass pane set: an intact pane, a broken one made of loose pieces that a push
// scatters, and the pose of every piece so a building can put it back together.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class Glass : public Component {
 public:
  static constexpr std::string_view kTypeName = "Glass";
  using Base = Component;
  static constexpr float kPushRadius = 5;        // metres around ExplosionPos
  static constexpr float kPushStrength = 500;    // newtons at the centre, falling to 0 at the radius
  static constexpr float kHideAfter = 3;         // seconds of game time after a break
  static constexpr float kResetMinDistance = 5;  // the player must be at least this far for a reset

  bool IsDestroyed = false;  // keeps the push from being applied twice
  Ref<SceneObject> ShowObj;
  Ref<SceneObject> BreakObj;
  Ref<Node> ExplosionPos;
  std::vector<Ref<Node>> Glasses;
  std::vector<Vec3> GlassesPos;  // local, recorded on start
  std::vector<Vec3> GlassesRot;  // local Euler angles, recorded on start

  // Broken in, or out of sight: nothing of the intact pane stands in the way.
  bool IsBroken() const;

  void OnStart() override;
  // Bound in the scene to the pane set's Health._Death, which fires again on every hit at 0 or less.
  void Hit();
  // Refused while the player is closer than kResetMinDistance; a pending hide still runs.
  void ResetThis();
  Routine Deactivate();

  static void Reflect(TypeBuilder<Glass>& t);

 private:
  void Push();
  std::vector<CollisionShape*> found_;  // reused so a break allocates once
};

}  // namespace pq
