#pragma once
// The on-screen stick of touch screens. It floats: a touch anywhere in its area puts the stick's
// centre there, and dragging away from that point steers. Front ends feed it touches in screen
// pixels ((0, 0) bottom-left) and draw it from origin() and Direction().

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

class Joystick : public Component {
 public:
  static constexpr std::string_view kTypeName = "Joystick";
  using Base = Component;

  float radius = 80;  // pixels of drag for a full deflection
  // Deflections shorter than this (0..1) read as zero. The game compares raw values, so it stays 0
  // unless a scene asks for one.
  float deadZone = 0;

  // x right, y up, each axis in [-1, 1]; zero when untouched.
  Vec2 Direction() const;
  // Sets the deflection directly (tests, replays), each axis clamped.
  void SetDirection(Vec2 direction);

  // A finger down at `startPixel`: the stick appears there, centred. Ignored while not live.
  void Touch(Vec2 startPixel);
  // The finger moved to `pixel`: deflection is the offset from the start over the radius.
  void Drag(Vec2 pixel);
  // The finger lifted: back to zero.
  void Release();

  bool touched() const { return touched_; }
  Vec2 origin() const { return origin_; }

  // When it stops being live: a finger held on a hidden stick must not keep steering.
  void OnDisable() override { Release(); }

  static void Reflect(TypeBuilder<Joystick>& t);

 private:
  Vec2 direction_{0};
  Vec2 origin_{0};
  bool touched_ = false;
};

// The first live stick in the scene; null when there is none or it is hidden (desktops).
Joystick* FindJoystick(Scene& scene);

}  // namespace pq
