/*
 * Drives Input frame by frame through a scripted backend and checks what it makes of raw keys,
 * mouse and gamepad. A test changes the script, runs Update through Frames, then reads axes,
 * buttons or keys; a change shows only after the next Update. Axes ramp with the time passed to
 * Update, while pressed and released edges compare one frame with the one before. Many tests
 * therefore run extra frames first, to let an old ramp or edge die away.
 */
#include "platform/services/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace pq {
namespace {

// At three units per second, one such frame moves a keyboard axis by 0.3, the step behind most
// numbers below.
constexpr float kFrame = 0.1f;

class InputTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the backend is moved into Input, so that the tests can still
  // change the script afterwards.
  InputTest() {
    auto backend = std::make_unique<ScriptedInput>();
    keys_ = backend.get();
    input_ = std::make_unique<Input>(std::move(backend));
  }

  void Frames(int count, float dt = kFrame) {
    for (int i = 0; i < count; ++i) {
      input_->Update(dt);
    }
  }

  float Horizontal() const { return input_->GetAxis("Horizontal"); }

  // Not owned: it points into the backend that input_ holds, and is valid only as long as that
  // backend is.
  ScriptedInput* keys_ = nullptr;
  std::unique_ptr<Input> input_;
};

TEST_F(InputTest, KeyboardAxisRampsAtThreeUnitsPerSecond) {
  keys_->Press(Key::D);
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), 0.3f);
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), 0.6f);
}

// Four steps of 0.3 would make 1.2, and a 5 s frame would add 15. The comparison is exact because
// the value must be clamped to 1, not merely come near it.
TEST_F(InputTest, KeyboardAxisReachesExactlyOneAndStays) {
  keys_->Press(Key::D);
  Frames(4);
  EXPECT_EQ(Horizontal(), 1.0f);
  Frames(10);
  EXPECT_EQ(Horizontal(), 1.0f);
  // A long frame does not overshoot either.
  Frames(1, 5.0f);
  EXPECT_EQ(Horizontal(), 1.0f);
}

// From -1 the axis passes -0.7, -0.4 and -0.1. The fourth step would carry it to +0.2, so it has
// to stop at zero rather than swing to the other side.
TEST_F(InputTest, ReleasedAxisFallsBackAtTheSameRateAndStopsAtZero) {
  keys_->Press(Key::A);
  Frames(4);
  ASSERT_EQ(Horizontal(), -1.0f);
  keys_->Release(Key::A);
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), -0.7f);
  Frames(2);
  EXPECT_NEAR(Horizontal(), -0.1f, 1e-5f);
  Frames(1);
  EXPECT_EQ(Horizontal(), 0.0f);
  Frames(5);
  EXPECT_EQ(Horizontal(), 0.0f);
}

// The axis stands at 1 when the direction turns. Merely ramping down would read 0.7 after one
// frame; dropping to zero first gives -0.3.
TEST_F(InputTest, OppositeKeySnapsToZeroBeforeRamping) {
  keys_->Press(Key::D);
  Frames(4);
  keys_->Release(Key::D);
  keys_->Press(Key::A);
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), -0.3f);
}

// Opposite keys cancel at once, also when one is an arrow and the other a letter: a full axis
// reads 0 after a single frame, not 0.7.
TEST_F(InputTest, BothDirectionsHeldReadZero) {
  keys_->Press(Key::Left);
  keys_->Press(Key::Right);
  Frames(1);
  EXPECT_EQ(Horizontal(), 0.0f);

  keys_->Release(Key::Left);
  Frames(4);
  ASSERT_EQ(Horizontal(), 1.0f);
  keys_->Press(Key::A);
  Frames(1);
  EXPECT_EQ(Horizontal(), 0.0f);
}

struct AxisKeyCase {
  Key key;
  const char* axis;
  float direction;
};

TEST_F(InputTest, EachAxisListensToLettersAndArrows) {
  const AxisKeyCase cases[] = {
      {Key::A, "Horizontal", -1}, {Key::Left, "Horizontal", -1}, {Key::D, "Horizontal", 1},
      {Key::Right, "Horizontal", 1}, {Key::S, "Vertical", -1},  {Key::Down, "Vertical", -1},
      {Key::W, "Vertical", 1},       {Key::Up, "Vertical", 1},
  };
  for (const auto& [key, axis, direction] : cases) {
    keys_->ReleaseAll();
    // Lets the 0.3 left by the previous case fall back, so each key starts from rest.
    Frames(10);
    keys_->Press(key);
    Frames(1);
    EXPECT_FLOAT_EQ(input_->GetAxis(axis), 0.3f * direction) << axis << " " << static_cast<int>(key);
    // The other axis must stay still, which catches a key bound to both.
    const char* other = std::string_view(axis) == "Horizontal" ? "Vertical" : "Horizontal";
    EXPECT_EQ(input_->GetAxis(other), 0.0f) << axis << " " << static_cast<int>(key);
  }
}

// The two sources are compared by size and not added. The winner can change while a key ramps:
// after one frame the stick's 0.5 beats 0.3, after four the keys' 1 beats 0.5.
TEST_F(InputTest, LargerOfStickAndKeyboardWins) {
  keys_->Press(Key::D);
  keys_->SetGamepadStick(0.5f, -0.8f);
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), 0.5f);  // stick 0.5 over keys 0.3
  EXPECT_FLOAT_EQ(input_->GetAxis("Vertical"), -0.8f);
  Frames(3);
  EXPECT_EQ(Horizontal(), 1.0f);  // keys 1 over stick 0.5

  keys_->Release(Key::D);
  keys_->Press(Key::A);
  keys_->SetGamepadStick(0.9f, 0);
  // The keys now give -0.3 against the stick's 0.9.
  Frames(1);
  EXPECT_FLOAT_EQ(Horizontal(), 0.9f);  // opposite signs: magnitude decides
}

// A stick value of 3 is cut to 1, and NaN counts as no deflection, so it cannot spread into
// movement.
TEST_F(InputTest, StickIsClampedAndNanIgnored) {
  keys_->SetGamepadStick(3.0f, std::numeric_limits<float>::quiet_NaN());
  Frames(1);
  EXPECT_EQ(Horizontal(), 1.0f);
  EXPECT_EQ(input_->GetAxis("Vertical"), 0.0f);
}

// Names must match exactly, case included. D and the pad's fire are held, so a fallback to some
// known input would show.
TEST_F(InputTest, UnknownAxisAndButtonReadNothing) {
  keys_->Press(Key::D);
  keys_->SetGamepadFire(true);
  Frames(2);
  EXPECT_EQ(input_->GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(input_->GetAxis("horizontal"), 0.0f);
  EXPECT_FALSE(input_->GetButton("Jump"));
}

// Unchecked, a frame of -1 s would move the axis three units the wrong way.
TEST_F(InputTest, NegativeDeltaDoesNotMoveAxes) {
  keys_->Press(Key::W);
  Frames(1, -1.0f);
  EXPECT_EQ(input_->GetAxis("Vertical"), 0.0f);
}

TEST_F(InputTest, KeyDownAndUpHoldForOneFrameOnly) {
  Frames(1);
  keys_->Press(Key::Space);
  Frames(1);
  EXPECT_TRUE(input_->GetKey(Key::Space));
  EXPECT_TRUE(input_->GetKeyDown(Key::Space));
  EXPECT_FALSE(input_->GetKeyUp(Key::Space));
  Frames(1);
  EXPECT_TRUE(input_->GetKey(Key::Space));
  EXPECT_FALSE(input_->GetKeyDown(Key::Space));

  keys_->Release(Key::Space);
  Frames(1);
  EXPECT_FALSE(input_->GetKey(Key::Space));
  EXPECT_TRUE(input_->GetKeyUp(Key::Space));
  Frames(1);
  EXPECT_FALSE(input_->GetKeyUp(Key::Space));
  // Count is the number of keys, not a key; asking for it reads as not held.
  EXPECT_FALSE(input_->GetKey(Key::Count));
}

// Before the first Update every key counts as up, so one already held gives a press edge on that
// frame.
TEST_F(InputTest, KeyHeldBeforeTheFirstFrameIsPressedOnTheFirstFrame) {
  keys_->Press(Key::Escape);
  EXPECT_FALSE(input_->GetKey(Key::Escape));  // nothing is seen before Update
  Frames(1);
  EXPECT_TRUE(input_->GetKeyDown(Key::Escape));
  EXPECT_FALSE(input_->GetKeyDown(Key::F12));
}

struct FireCase {
  bool gamepadFire;
  int mouseButton;  // -1: none
  bool fires;
};

TEST_F(InputTest, FireIsGamepadFireOrLeftMouse) {
  const FireCase cases[] = {
      {false, -1, false}, {true, -1, true}, {false, 0, true}, {false, 1, false}, {false, 2, false}, {true, 0, true},
  };
  for (const auto& [gamepadFire, mouseButton, fires] : cases) {
    keys_->ReleaseAll();
    // A frame with nothing held separates the cases; without it, fire held over from the case
    // before would give no new press.
    Frames(1);
    keys_->SetGamepadFire(gamepadFire);
    if (mouseButton >= 0) {
      keys_->SetMouseButton(mouseButton, true);
    }
    Frames(1);
    EXPECT_EQ(input_->GetButton("Fire"), fires) << gamepadFire << " " << mouseButton;
    EXPECT_EQ(input_->GetButtonDown("Fire"), fires) << gamepadFire << " " << mouseButton;
    Frames(1);
    EXPECT_FALSE(input_->GetButtonDown("Fire"));
  }
  keys_->ReleaseAll();
  Frames(1);
  // The last case left both sources held, so releasing them gives one edge.
  EXPECT_TRUE(input_->GetButtonUp("Fire"));
}

// A tap reported between two frames reads as held for one frame, pressed in it and released in the
// next — also on top of a hold, where it is a fresh press; the axes do not move for it.
TEST_F(InputTest, ATapBetweenFramesIsOnePressHeldForOneFrame) {
  // Runs the same steps over a key, a mouse button and the pad's fire, each case bringing its own
  // way to tap, hold and read.
  struct Case {
    const char* what;
    std::function<void(ScriptedInput&)> tap;
    std::function<void(ScriptedInput&)> hold;
    std::function<bool(const Input&)> down, held, up;
  };
  const Case cases[] = {
      {"P", [](ScriptedInput& s) { s.Tap(Key::P); }, [](ScriptedInput& s) { s.Press(Key::P); },
       [](const Input& i) { return i.GetKeyDown(Key::P); }, [](const Input& i) { return i.GetKey(Key::P); },
       [](const Input& i) { return i.GetKeyUp(Key::P); }},
      {"middle button", [](ScriptedInput& s) { s.TapMouseButton(2); }, [](ScriptedInput& s) { s.SetMouseButton(2, true); },
       [](const Input& i) { return i.GetMouseButtonDown(2); }, [](const Input& i) { return i.GetMouseButton(2); },
       [](const Input& i) { return i.GetMouseButtonUp(2); }},
      {"pad's fire", [](ScriptedInput& s) { s.TapGamepadFire(); }, [](ScriptedInput& s) { s.SetGamepadFire(true); },
       [](const Input& i) { return i.GetButtonDown("Fire"); }, [](const Input& i) { return i.GetButton("Fire"); },
       [](const Input& i) { return i.GetButtonUp("Fire"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys_->ReleaseAll();
    // The first frame sees the release, the second lets its edge pass, so nothing of the previous
    // case is left.
    Frames(2);
    c.tap(*keys_);
    Frames(1);
    EXPECT_TRUE(c.down(*input_) && c.held(*input_));
    EXPECT_FALSE(c.up(*input_));
    Frames(1);
    EXPECT_FALSE(c.down(*input_) || c.held(*input_));
    EXPECT_TRUE(c.up(*input_));
    c.hold(*keys_);
    // Two frames, so that the press edge of the hold is over before the tap on top of it.
    Frames(2);
    EXPECT_FALSE(c.down(*input_));
    c.tap(*keys_);  // let go and pressed again between two frames
    Frames(1);
    EXPECT_TRUE(c.down(*input_));
    Frames(1);
    EXPECT_FALSE(c.down(*input_));
    EXPECT_TRUE(c.held(*input_));
  }
  keys_->ReleaseAll();
  keys_->Tap(Key::D);
  Frames(1);
  EXPECT_NEAR(Horizontal(), kFrame * Input::kAxisSensitivity, 1e-6f);  // one frame's ramp, then back
}

// Button 7 is set in the script and still reads as not held; an index outside the known buttons,
// negative ones included, gives false.
TEST_F(InputTest, MouseButtonsAndPosition) {
  keys_->SetMouseButton(1, true);
  keys_->SetMouseButton(7, true);
  keys_->SetMousePosition({320, 40});
  Frames(1);
  EXPECT_TRUE(input_->GetMouseButton(1));
  EXPECT_TRUE(input_->GetMouseButtonDown(1));
  EXPECT_FALSE(input_->GetMouseButton(0));
  EXPECT_FALSE(input_->GetMouseButton(7));
  EXPECT_FALSE(input_->GetMouseButton(-1));
  EXPECT_EQ(input_->MousePosition(), glm::vec2(320, 40));

  keys_->SetMouseButton(1, false);
  Frames(1);
  EXPECT_TRUE(input_->GetMouseButtonUp(1));
  EXPECT_FALSE(input_->GetMouseButtonDown(1));
}

// Input works with no backend at all, and one set later is read from the next Update on.
TEST(InputWithoutBackendTest, ReadsAsNothingHeld) {
  Input input;
  input.Update(kFrame);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
  EXPECT_FALSE(input.GetKey(Key::A));

  auto backend = std::make_unique<ScriptedInput>();
  backend->Press(Key::P);
  input.SetBackend(std::move(backend));
  input.Update(kFrame);
  EXPECT_TRUE(input.GetKeyDown(Key::P));
}

}  // namespace
}  // namespace pq
