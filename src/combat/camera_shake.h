#pragma once
// Jitters the camera for a moment after the player's shot, then puts it back exactly.

#include "platform/scene/component.h"

namespace pq {

class CameraShake : public Component {
 public:
  static constexpr std::string_view kTypeName = "CameraShake";
  using Base = Component;

  Ref<Node> camTransform;  // its own node when not set
  float shakeDuration = 0;   // seconds left
  float shakeAmount = 0.7f;  // metres: radius of the random offset
  float decreaseFactor = 1;  // how fast the duration runs down per second of game time
  Vec3 originalPos{0};       // the rest position, taken at creation

  void OnCreate() override;
  // Runs only while enabled; the shake disables it when it has run out.
  void OnFrame() override;
  void ShakeCam(float Amount, float Duration);

  static void Reflect(TypeBuilder<CameraShake>& t);
};

}  // namespace pq
