#include "combat/camera_shake.h"

namespace pq {

void CameraShake::Reflect(TypeBuilder<CameraShake>& t) {
  t.Field("camTransform", &CameraShake::camTransform)
      .Field("shakeDuration", &CameraShake::shakeDuration)
      .Field("shakeAmount", &CameraShake::shakeAmount)
      .Field("decreaseFactor", &CameraShake::decreaseFactor)
      .Field("originalPos", &CameraShake::originalPos);
}

const TypeRegistration<CameraShake> kCameraShakeType;

void CameraShake::OnCreate() {
  if (!camTransform) camTransform = Ref<Node>(&node());
  originalPos = camTransform->localPosition();
}

void CameraShake::OnFrame() {
  Node& shaken = *camTransform;
  if (shakeDuration > 0) {
    // A fresh random point inside the unit sphere, by rejection so it is uniform.
    Random& random = engine().random();
    Vec3 r;
    do {
      // One draw per statement: the order of a constructor's arguments is the compiler's choice.
      r.x = random.Range(-1.0f, 1.0f);
      r.y = random.Range(-1.0f, 1.0f);
      r.z = random.Range(-1.0f, 1.0f);
    } while (glm::dot(r, r) > 1);
    shaken.SetLocalPosition(originalPos + r * shakeAmount);
    shakeDuration -= time().deltaTime * decreaseFactor;
  } else {
    shakeDuration = 0;
    shaken.SetLocalPosition(originalPos);
    SetEnabled(false);
  }
}

void CameraShake::ShakeCam(float Amount, float Duration) {
  shakeAmount = Amount;
  shakeDuration = Duration;
  SetEnabled(true);
}

}  // namespace pq
