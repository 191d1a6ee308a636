#pragma once
// Named axes and buttons over whatever reports the raw devices. The engine calls Update once per
// frame before any game hook runs, so every hook in a frame sees the same held keys, edges and
// axis values.

#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <string_view>

#include <glm/vec2.hpp>

namespace pq {

enum class Key {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Space, Escape, Enter, Tab,
  Left, Right, Up, Down,
  LeftShift,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

// 0 left, 1 right, 2 middle.
inline constexpr int kMouseButtonCount = 3;

// One frame's state of the devices as a backend reports it.
struct RawInput {
  std::bitset<kKeyCount> keys;
  std::array<bool, kMouseButtonCount> mouseButtons{};
  // Presses that began since the backend's last report, whether or not they are still held: a tap
  // shorter than a frame leaves its key up by the time the frame samples, and only this keeps it.
  // Input counts each as held for the frame, so it is one press, released the frame after.
  std::bitset<kKeyCount> keysPressed;
  std::array<bool, kMouseButtonCount> mouseButtonsPressed{};
  bool gamepadFirePressed = false;
  // Left stick, each in [-1, 1]; +y is up (away from the player). Out-of-range values are
  // clamped when read.
  float gamepadLeftX = 0;
  float gamepadLeftY = 0;
  bool gamepadFire = false;
  // Pixels, (0, 0) at the bottom-left of the window.
  glm::vec2 mousePosition{0, 0};
};

class InputBackend {
 public:
  virtual ~InputBackend();
  // Called once per Input::Update. Writes the devices' state as of now into `out`, every field;
  // `out` holds the previous frame's report on entry, which a backend may keep or overwrite.
  virtual void Sample(RawInput& out) = 0;
};

// Plays back whatever was last set, frame after frame (taps once): for tests, replays and headless
// runs.
class ScriptedInput : public InputBackend {
 public:
  void Press(Key key);
  void Release(Key key);
  void ReleaseAll();
  // Buttons outside 0..2 are ignored.
  void SetMouseButton(int button, bool held);
  void SetGamepadStick(float x, float y);
  void SetGamepadFire(bool held);
  void SetMousePosition(glm::vec2 pixels);
  // A press and release between two frames: the next Update sees one press, the one after it the
  // release. Keys held already are pressed again.
  void Tap(Key key);
  void TapMouseButton(int button);
  void TapGamepadFire();
  void SetRaw(const RawInput& raw) { state_ = raw; }
  const RawInput& Raw() const { return state_; }

  // Taps are reported once.
  void Sample(RawInput& out) override;

 private:
  RawInput state_;
};

class Input {
 public:
  // Keyboard axes move this many units per second towards their target, and back to 0.
  static constexpr float kAxisSensitivity = 3.0f;
  static constexpr float kAxisGravity = 3.0f;

  // A null backend reads as nothing held.
  explicit Input(std::unique_ptr<InputBackend> backend = nullptr);

  // Takes effect at the next Update; the held state carries over, so switching does not fake
  // presses or releases of keys held on both.
  void SetBackend(std::unique_ptr<InputBackend> backend);

  // Once per frame, before the game's hooks. Unscaled seconds: pausing the game (time scale 0)
  // must not freeze the axes. A negative delta counts as 0. Does not allocate.
  void Update(float unscaledDeltaSeconds);

  // "Horizontal": A/Left = -1, D/Right = +1, and the stick's x. "Vertical": S/Down = -1,
  // W/Up = +1, and the stick's y. Keys ramp towards their direction at kAxisSensitivity per
  // second and back to 0 at kAxisGravity; pressing the opposite way restarts from 0, and both
  // ways held reads 0 at once. The stick is used as it is, and whichever of keyboard and stick is
  // larger in magnitude wins. Any other name reads 0.
  float GetAxis(std::string_view name) const;

  bool GetKey(Key key) const;
  // True only in the frame whose Update first saw the key held, or saw it pressed again since the
  // last frame (released and pressed between two frames).
  bool GetKeyDown(Key key) const;
  // True only in the frame whose Update first saw the key released.
  bool GetKeyUp(Key key) const;

  // "Fire" is the gamepad's fire button or the left mouse button (either one holds it). Any other
  // name reads false.
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;

  // Buttons outside 0..2 read false.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  // Pixels, (0, 0) at the bottom-left.
  glm::vec2 MousePosition() const { return current_.mousePosition; }

 private:
  enum class Axis { Horizontal, Vertical, Count };

  struct AxisKeys {
    Key negative;
    Key negativeAlt;
    Key positive;
    Key positiveAlt;
  };

  struct AxisHeld {
    bool negative;
    bool positive;
  };

  AxisHeld Held(const AxisKeys& keys) const;
  static float Ramp(float value, AxisHeld held, float deltaSeconds);
  static bool FireHeld(const RawInput& raw);
  // A press inside the frame counts as held for it.
  static void FoldPresses(RawInput& raw);

  std::unique_ptr<InputBackend> backend_;
  RawInput current_;
  RawInput previous_;
  std::array<float, static_cast<std::size_t>(Axis::Count)> keyboardAxis_{};
};

}  // namespace pq
