/*
 * Turns SDL's event stream into a snapshot of input that is read once per frame. HandleEvent
 * records held keys and buttons in state_, along with presses that stay set until Sample has
 * reported them; controller readings go to stick_ and the two fire flags. Sample shapes the stick,
 * merges the fire flags, copies the result out and clears the presses. All open pads write to the
 * same stick and flags, so they act as one controller.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/common.hpp>

namespace pq::sdl {

SdlInput::~SdlInput() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
}

std::optional<Key> SdlInput::KeyForScancode(int scancode) {
  // The offset only works while Key lists its letters in a row as SDL does: D is three after A in
  // both. The digit and F-key ranges rely on the same.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return Key(int(Key::A) + scancode - SDL_SCANCODE_A);
  // SDL orders the digit row 1..9, 0.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return Key(int(Key::Num1) + scancode - SDL_SCANCODE_1);
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return Key(int(Key::F1) + scancode - SDL_SCANCODE_F1);
  switch (scancode) {
    case SDL_SCANCODE_0: return Key::Num0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_RETURN: return Key::Enter;
    case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    default: return std::nullopt;
  }
}

glm::vec2 SdlInput::ShapeStick(glm::vec2 raw) {
  raw = glm::clamp(raw, glm::vec2(-1), glm::vec2(1));
  const float length = glm::length(raw);
  // This also keeps a centred stick, whose length is 0, from the division below.
  if (length <= kStickDeadZone) return glm::vec2(0);
  // A length of 0.575 gives 0.425 / 0.85 = 0.5. A full diagonal (1, 1) is about 1.41 long, so the
  // cap holds it to length 1, about (0.71, 0.71).
  const float shaped = std::min((length - kStickDeadZone) / (1 - kStickDeadZone), 1.0f);
  return raw * (shaped / length);
}

void SdlInput::HandleEvent(const SDL_Event& e, int windowHeight) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (auto key = KeyForScancode(e.key.keysym.scancode)) {
        // A key-up clears only the held bit; the press bit waits for Sample, which is how a quick
        // tap survives.
        state_.keys.set(size_t(*key), e.type == SDL_KEYDOWN);
        // A held key's repeats are no new presses.
        if (e.type == SDL_KEYDOWN && !e.key.repeat) state_.keysPressed.set(size_t(*key));
      }
      break;
    case SDL_MOUSEMOTION:
      // Touches also arrive as mouse events; those are the pointer routing's, not the mouse's.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // In a window 720 high, an event at y 100 becomes 620.
      state_.mousePosition = {float(e.motion.x), float(windowHeight - e.motion.y)};
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                        : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (index >= 0) {
        state_.mouseButtons[size_t(index)] = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.type == SDL_MOUSEBUTTONDOWN) state_.mouseButtonsPressed[size_t(index)] = true;
      }
      state_.mousePosition = {float(e.button.x), float(windowHeight - e.button.y)};
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index, while in the removal event it is an instance id, hence the
      // different lookup there. A pad that fails to open is not stored.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads_.erase(it);
          break;
        }
      }
      // With the last pad gone no event would bring these back to rest, and the stick or fire
      // would stay held.
      if (pads_.empty()) stick_ = glm::vec2(0), triggerFire_ = southFire_ = false;
      break;
    case SDL_CONTROLLERAXISMOTION: {
      // The axis runs from −32768 to 32767, so the lowest value would come out just below −1
      // without the max.
      const float v = std::max(float(e.caxis.value) / 32767.0f, -1.0f);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_.x = v;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stick_.y = -v;  // SDL's +y is towards the player
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        const bool pulled = v > kTriggerThreshold;
        // Axis events keep coming while the trigger moves, so only the step from released to
        // pulled counts as a press.
        if (pulled && !triggerFire_) state_.gamepadFirePressed = true;
        triggerFire_ = pulled;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) {
        southFire_ = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (southFire_) state_.gamepadFirePressed = true;
      }
      break;
    default: break;
  }
}

void SdlInput::ReleaseAll() {
  // The pointer has not moved, so its position outlives the reset; presses not yet sampled are
  // dropped with the rest.
  const glm::vec2 mouse = state_.mousePosition;
  state_ = RawInput{};
  state_.mousePosition = mouse;
  stick_ = glm::vec2(0);
  triggerFire_ = southFire_ = false;
}

void SdlInput::Sample(RawInput& out) {
  // Shaping waits until here because x and y arrive in separate events and the dead zone needs
  // both.
  const glm::vec2 stick = ShapeStick(stick_);
  state_.gamepadLeftX = stick.x;
  state_.gamepadLeftY = stick.y;
  state_.gamepadFire = triggerFire_ || southFire_;
  // The copy comes before Space is added, so that goes into `out` alone. In state_ the bit would
  // outlast the pad's button, as only a key-up clears it.
  out = state_;
  // The game fires while the space key is held; the pad's fire button holds it too, and a tap of it
  // taps the key.
  if (out.gamepadFire) out.keys.set(static_cast<size_t>(Key::Space));
  if (out.gamepadFirePressed) out.keysPressed.set(static_cast<size_t>(Key::Space));
  // Reported once: the next frame sees only what happens after this one.
  state_.keysPressed.reset();
  state_.mouseButtonsPressed = {};
  state_.gamepadFirePressed = false;
}

}  // namespace pq::sdl
