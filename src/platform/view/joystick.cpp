/*
 * Turns a finger's offset from where it landed into a deflection. Touch must come before Drag,
 * which does nothing until then, and Release or going hidden ends the hold.
 */
#include "platform/view/joystick.h"

#include <algorithm>

#include "platform/scene/scene.h"

namespace pq {

const TypeRegistration<Joystick> kJoystickType;

namespace {
// Clamps each axis by itself, so a diagonal can reach a length of about 1.41.
Vec2 ClampAxes(Vec2 v) { return glm::clamp(v, Vec2(-1), Vec2(1)); }
}  // namespace

Vec2 Joystick::Direction() const {
  if (deadZone > 0 && glm::length(direction_) < deadZone) return Vec2(0);
  return direction_;
}

void Joystick::SetDirection(Vec2 direction) { direction_ = ClampAxes(direction); }

void Joystick::Touch(Vec2 startPixel) {
  if (!IsLive()) return;
  touched_ = true;
  origin_ = startPixel;
  direction_ = Vec2(0);
}

void Joystick::Drag(Vec2 pixel) {
  if (!touched_) return;
  // A radius under one pixel would turn every jitter into a full deflection (or divide by zero).
  const float r = std::max(radius, 1.0f);
  // With a radius of 80, a drag of (40, 120) gives (0.5, 1).
  direction_ = ClampAxes((pixel - origin_) / r);
}

void Joystick::Release() {
  touched_ = false;
  direction_ = Vec2(0);
}

void Joystick::Reflect(TypeBuilder<Joystick>& t) {
  t.Field("radius", &Joystick::radius).Field("deadZone", &Joystick::deadZone);
}

Joystick* FindJoystick(Scene& scene) {
  Joystick* found = nullptr;
  scene.ForEach<Joystick>([&](Joystick& j) {
    // The walk goes on after a match; the null check keeps the first.
    if (!found && j.IsLive()) found = &j;
  });
  return found;
}

}  // namespace pq
