#include "presentation/the_cam.h"

#include <algorithm>

#include "platform/engine.h"

namespace pq {

void TheCam::Reflect(TypeBuilder<TheCam>& t) { t.Field("Target", &TheCam::Target).Field("Speed", &TheCam::Speed); }

const TypeRegistration<TheCam> kTheCamType;

void TheCam::OnFrame() {
  if (!Target) {
    if (SceneObject* player = scene().FindWithTag("Player")) Target = Ref<Node>(&player->node());
    return;
  }
  const Vec3 target = Target->position();
  if (!(target.y > 0)) return;  // at or below the water surface the rig stays where it is
  const float t = std::clamp(Speed * time().deltaTime, 0.0f, 1.0f);
  const Vec3 rig = node().position();
  node().SetPosition(rig + (target - rig) * t);
}

}  // namespace pq
