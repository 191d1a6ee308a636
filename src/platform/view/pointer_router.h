#pragma once
// Mouse and touch presses on the HUD: a press over a button presses it (the topmost one drawn), a
// press elsewhere on the left half of a handheld screen puts the floating stick there, and the
// pointer's moves and release go on to whatever its press took. Each pointer (the mouse, each
// finger) is followed on its own, so one thumb can steer while the other fires.

#include <cstdint>
#include <vector>

#include "platform/view/hud_layout.h"
#include "platform/view/joystick.h"

namespace pq {

enum class PointerPhase : uint8_t { Down, Move, Up };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  int32_t id = 0;   // kMousePointer, or a finger's number
  Vec2 pixel{0};    // window pixels, (0, 0) bottom-left
  friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

inline constexpr int32_t kMousePointer = -1;

class PointerRouter {
 public:
  // `joystick` may be null (no stick in the scene); it is only ever touched on handheld devices.
  void Handle(Scene& scene, const HudLayout& layout, Joystick* joystick, bool handheld, const PointerEvent& event);
  // Lets go of every pointer (focus lost, the menu opened): held buttons get a release that is not
  // a click, the stick recentres.
  void CancelAll();

 private:
  struct Capture {
    int32_t id = 0;
    Ref<UiButton> button;
    Ref<Joystick> joystick;
  };
  void Down(Scene& scene, const HudLayout& layout, Joystick* joystick, bool handheld, const PointerEvent& e);
  Capture* Find(int32_t id);
  std::vector<Capture> captures_;
};

}  // namespace pq
