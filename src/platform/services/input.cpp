/*
 * Turns one device snapshot per frame into held states, press and release edges, and smoothed axis
 * values. Update moves the last snapshot aside, samples the backend into the current one, folds
 * short presses into it and then ramps the keyboard axes. The queries are const and mostly compare
 * those two snapshots, so their answers stay the same until the next Update. ScriptedInput is a
 * backend whose setters edit a stored snapshot that Sample copies out.
 */
#include "platform/services/input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pq {

namespace {

constexpr std::size_t Index(Key key) { return static_cast<std::size_t>(key); }

bool ValidMouseButton(int button) { return button >= 0 && button < kMouseButtonCount; }

constexpr std::string_view kFire = "Fire";

}  // namespace

InputBackend::~InputBackend() = default;

void ScriptedInput::Press(Key key) { state_.keys.set(Index(key)); }

void ScriptedInput::Release(Key key) { state_.keys.reset(Index(key)); }

// Starting from a fresh RawInput also centres the stick and drops taps not yet sampled; only the
// pointer position survives.
void ScriptedInput::ReleaseAll() {
  RawInput released;
  released.mousePosition = state_.mousePosition;
  state_ = released;
}

void ScriptedInput::SetMouseButton(int button, bool held) {
  if (ValidMouseButton(button)) {
    state_.mouseButtons[static_cast<std::size_t>(button)] = held;
  }
}

void ScriptedInput::SetGamepadStick(float x, float y) {
  state_.gamepadLeftX = x;
  state_.gamepadLeftY = y;
}

void ScriptedInput::SetGamepadFire(bool held) { state_.gamepadFire = held; }

void ScriptedInput::Tap(Key key) { state_.keysPressed.set(Index(key)); }

void ScriptedInput::TapMouseButton(int button) {
  if (ValidMouseButton(button)) state_.mouseButtonsPressed[static_cast<std::size_t>(button)] = true;
}

void ScriptedInput::TapGamepadFire() { state_.gamepadFirePressed = true; }

// Held keys, buttons and the stick stay in the stored state for later frames, while the press
// flags are cleared after the copy so that a tap reaches one sample only.
void ScriptedInput::Sample(RawInput& out) {
  out = state_;
  state_.keysPressed.reset();
  state_.mouseButtonsPressed = {};
  state_.gamepadFirePressed = false;
}

void ScriptedInput::SetMousePosition(glm::vec2 pixels) { state_.mousePosition = pixels; }

Input::Input(std::unique_ptr<InputBackend> backend) : backend_(std::move(backend)) {}

void Input::SetBackend(std::unique_ptr<InputBackend> backend) { backend_ = std::move(backend); }

void Input::Update(float unscaledDeltaSeconds) {
  // A negative step would push the axes away from their targets in Ramp.
  const float dt = std::max(unscaledDeltaSeconds, 0.0f);
  // Must come before sampling, which overwrites current_; edges are the difference between the
  // two.
  previous_ = current_;
  if (backend_) {
    backend_->Sample(current_);
  } else {
    // With no backend everything reads as up, so a key held in the last frame gives one release
    // edge here.
    current_ = RawInput{};
  }
  // Runs before the axes are ramped, so even a tap shorter than a frame moves an axis for that
  // frame.
  FoldPresses(current_);
  constexpr AxisKeys kHorizontal{Key::A, Key::Left, Key::D, Key::Right};
  constexpr AxisKeys kVertical{Key::S, Key::Down, Key::W, Key::Up};
  float& horizontal = keyboardAxis_[static_cast<std::size_t>(Axis::Horizontal)];
  float& vertical = keyboardAxis_[static_cast<std::size_t>(Axis::Vertical)];
  horizontal = Ramp(horizontal, Held(kHorizontal), dt);
  vertical = Ramp(vertical, Held(kVertical), dt);
}

Input::AxisHeld Input::Held(const AxisKeys& keys) const {
  const auto held = [this](Key key) { return current_.keys.test(Index(key)); };
  return AxisHeld{held(keys.negative) || held(keys.negativeAlt), held(keys.positive) || held(keys.positiveAlt)};
}

// Moves one axis value by a single frame's step. From rest with the positive key held and 0.1 s
// frames, the step is 0.3, giving 0.3, 0.6, 0.9 and then 1, where the clamp to the target stops
// it.
float Input::Ramp(float value, AxisHeld held, float deltaSeconds) {
  if (held.negative && held.positive) {
    // Conflicting keys cancel outright rather than drifting: the player meant to stop.
    return 0.0f;
  }
  const float target = static_cast<float>(held.positive) - static_cast<float>(held.negative);
  if (target == 0.0f) {
    // Released: fall back to rest without overshooting it.
    const float step = kAxisGravity * deltaSeconds;
    return value > 0.0f ? std::max(value - step, 0.0f) : std::min(value + step, 0.0f);
  }
  // Reversing starts from rest, so a turn does not first have to undo the old direction.
  if (value * target < 0.0f) {
    // The step below still applies in this frame: 0.6 with the negative key held for 0.1 s becomes
    // -0.3, not 0.3.
    value = 0.0f;
  }
  const float step = kAxisSensitivity * deltaSeconds;
  return target > 0.0f ? std::min(value + step, target) : std::max(value - step, target);
}

float Input::GetAxis(std::string_view name) const {
  float keyboard = 0;
  float stick = 0;
  if (name == "Horizontal") {
    keyboard = keyboardAxis_[static_cast<std::size_t>(Axis::Horizontal)];
    stick = current_.gamepadLeftX;
  } else if (name == "Vertical") {
    keyboard = keyboardAxis_[static_cast<std::size_t>(Axis::Vertical)];
    stick = current_.gamepadLeftY;
  } else {
    return 0;
  }
  // A NaN from a broken driver would otherwise win every comparison below and reach the game.
  stick = std::isnan(stick) ? 0.0f : std::clamp(stick, -1.0f, 1.0f);
  // Magnitudes are compared but the signed value is returned: stick -0.8 against keyboard 0.5
  // gives -0.8. A tie goes to the keyboard.
  return std::fabs(stick) > std::fabs(keyboard) ? stick : keyboard;
}

// Key::Count (or a value cast from a bad integer) is not a key; bitset::test would throw on it.
bool Input::GetKey(Key key) const { return Index(key) < kKeyCount && current_.keys.test(Index(key)); }

// Leaves the press flags set, since the Down queries read them to detect a second press of
// something already held.
void Input::FoldPresses(RawInput& raw) {
  raw.keys |= raw.keysPressed;
  for (std::size_t b = 0; b < raw.mouseButtons.size(); ++b) raw.mouseButtons[b] = raw.mouseButtons[b] || raw.mouseButtonsPressed[b];
  raw.gamepadFire = raw.gamepadFire || raw.gamepadFirePressed;
}

// GetKey comes first because its range check guards the unchecked-looking test calls after it.
bool Input::GetKeyDown(Key key) const {
  return GetKey(key) && (!previous_.keys.test(Index(key)) || current_.keysPressed.test(Index(key)));
}

bool Input::GetKeyUp(Key key) const {
  return Index(key) < kKeyCount && !current_.keys.test(Index(key)) && previous_.keys.test(Index(key));
}

bool Input::FireHeld(const RawInput& raw) { return raw.gamepadFire || raw.mouseButtons[0]; }

bool Input::GetButton(std::string_view name) const { return name == kFire && FireHeld(current_); }

// Mouse and gamepad count as one button, so a source that becomes held while the other already is
// gives no new edge unless its press flag is set.
bool Input::GetButtonDown(std::string_view name) const {
  const bool pressedAgain = current_.gamepadFirePressed || current_.mouseButtonsPressed[0];
  return name == kFire && FireHeld(current_) && (!FireHeld(previous_) || pressedAgain);
}

// Letting go of one source while the other still holds fire is not a release; both must be up.
bool Input::GetButtonUp(std::string_view name) const {
  return name == kFire && !FireHeld(current_) && FireHeld(previous_);
}

bool Input::GetMouseButton(int button) const {
  return ValidMouseButton(button) && current_.mouseButtons[static_cast<std::size_t>(button)];
}

bool Input::GetMouseButtonDown(int button) const {
  return GetMouseButton(button) && (!previous_.mouseButtons[static_cast<std::size_t>(button)] ||
                                    current_.mouseButtonsPressed[static_cast<std::size_t>(button)]);
}

bool Input::GetMouseButtonUp(int button) const {
  return ValidMouseButton(button) && !current_.mouseButtons[static_cast<std::size_t>(button)] &&
         previous_.mouseButtons[static_cast<std::size_t>(button)];
}

}  // namespace pq
