// SDL's events turned into the game's raw input. The events are built by hand, as SDL would
// deliver them; no device is needed.

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/sdl/sdl_input.h"

namespace pq::sdl {
namespace {

SDL_Event KeyEvent(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  return e;
}

TEST(SdlInput, KeysMapByPosition) {
  const std::pair<SDL_Scancode, std::optional<Key>> cases[] = {
      {SDL_SCANCODE_A, Key::A},       {SDL_SCANCODE_W, Key::W},         {SDL_SCANCODE_Z, Key::Z},
      {SDL_SCANCODE_0, Key::Num0},    {SDL_SCANCODE_1, Key::Num1},      {SDL_SCANCODE_9, Key::Num9},
      {SDL_SCANCODE_F12, Key::F12},   {SDL_SCANCODE_SPACE, Key::Space}, {SDL_SCANCODE_LEFT, Key::Left},
      {SDL_SCANCODE_LSHIFT, Key::LeftShift}, {SDL_SCANCODE_CAPSLOCK, std::nullopt},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(SdlInput::KeyForScancode(code), key) << SDL_GetScancodeName(code);
}

TEST(SdlInput, HeldKeysAndTheMouseComeThroughWithYFromTheBottom) {
  SdlInput input;
  input.HandleEvent(KeyEvent(SDL_SCANCODE_D, true), 720);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_SPACE, true), 720);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_SPACE, false), 720);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = 100;
  press.button.y = 20;
  input.HandleEvent(press, 720);
  RawInput raw;
  input.Sample(raw);
  EXPECT_TRUE(raw.keys.test(size_t(Key::D)));
  EXPECT_FALSE(raw.keys.test(size_t(Key::Space)));
  EXPECT_TRUE(raw.mouseButtons[0]);
  EXPECT_EQ(raw.mousePosition, glm::vec2(100, 700));
  // A touch's copy as a mouse event is left to the pointer routing.
  SDL_Event touch = press;
  touch.button.which = SDL_TOUCH_MOUSEID;
  touch.button.button = SDL_BUTTON_RIGHT;
  input.HandleEvent(touch, 720);
  input.Sample(raw);
  EXPECT_FALSE(raw.mouseButtons[1]);
  input.ReleaseAll();
  input.Sample(raw);
  EXPECT_FALSE(raw.keys.any());
  EXPECT_EQ(raw.mousePosition, glm::vec2(100, 700));  // the pointer has not moved
}

SDL_Event MouseButton(uint8_t button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  return e;
}

SDL_Event PadButton(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  return e;
}

SDL_Event Trigger(float share) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  e.caxis.value = int16_t(share * 32767);
  return e;
}

// A press and its release both arrive between two frames (xdotool's taps, a quick finger at a low
// frame rate): the next frame sees one press, the one after it the release, and no second press.
TEST(SdlInput, APressAndReleaseBetweenTwoFramesIsOnePress) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::function<bool(const Input&)> down, held, up;
  };
  const auto key = [](Key k) {
    return std::tuple{std::function<bool(const Input&)>([k](const Input& i) { return i.GetKeyDown(k); }),
                      std::function<bool(const Input&)>([k](const Input& i) { return i.GetKey(k); }),
                      std::function<bool(const Input&)>([k](const Input& i) { return i.GetKeyUp(k); })};
  };
  const auto mouse = [](int b) {
    return std::tuple{std::function<bool(const Input&)>([b](const Input& i) { return i.GetMouseButtonDown(b); }),
                      std::function<bool(const Input&)>([b](const Input& i) { return i.GetMouseButton(b); }),
                      std::function<bool(const Input&)>([b](const Input& i) { return i.GetMouseButtonUp(b); })};
  };
  const auto [pDown, pHeld, pUp] = key(Key::P);
  const auto [mDown, mHeld, mUp] = mouse(2);
  const auto [fDown, fHeld, fUp] = key(Key::Space);  // the pad's fire button is the space key to the game
  const Case cases[] = {
      {"P", {KeyEvent(SDL_SCANCODE_P, true), KeyEvent(SDL_SCANCODE_P, false)}, pDown, pHeld, pUp},
      {"space", {KeyEvent(SDL_SCANCODE_SPACE, true), KeyEvent(SDL_SCANCODE_SPACE, false)}, fDown, fHeld, fUp},
      {"middle button", {MouseButton(SDL_BUTTON_MIDDLE, true), MouseButton(SDL_BUTTON_MIDDLE, false)}, mDown, mHeld, mUp},
      {"left button", {MouseButton(SDL_BUTTON_LEFT, true), MouseButton(SDL_BUTTON_LEFT, false)},
       [](const Input& i) { return i.GetButtonDown("Fire"); }, [](const Input& i) { return i.GetButton("Fire"); },
       [](const Input& i) { return i.GetButtonUp("Fire"); }},
      {"pad's A", {PadButton(true), PadButton(false)}, fDown, fHeld, fUp},
      {"pad's trigger", {Trigger(0.9f), Trigger(0.1f)}, fDown, fHeld, fUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owned = std::make_unique<SdlInput>();
    SdlInput& devices = *owned;
    Input input(std::move(owned));
    input.Update(1.0f / 30);
    for (const SDL_Event& e : c.events) devices.HandleEvent(e, 720);
    input.Update(1.0f / 30);
    EXPECT_TRUE(c.down(input));
    EXPECT_TRUE(c.held(input));
    EXPECT_FALSE(c.up(input));
    input.Update(1.0f / 30);
    EXPECT_FALSE(c.down(input));
    EXPECT_FALSE(c.held(input));
    EXPECT_TRUE(c.up(input));
    input.Update(1.0f / 30);
    EXPECT_FALSE(c.down(input) || c.held(input) || c.up(input));
  }
}

// Held through the frame, released and pressed again before the next: a second press. A key's
// repeats while held are not.
TEST(SdlInput, ARepressBetweenFramesIsANewPressAndRepeatsAreNot) {
  auto owned = std::make_unique<SdlInput>();
  SdlInput& devices = *owned;
  Input input(std::move(owned));
  devices.HandleEvent(KeyEvent(SDL_SCANCODE_P, true), 720);
  input.Update(1.0f / 30);
  EXPECT_TRUE(input.GetKeyDown(Key::P));
  SDL_Event repeat = KeyEvent(SDL_SCANCODE_P, true);
  repeat.key.repeat = 1;
  devices.HandleEvent(repeat, 720);
  input.Update(1.0f / 30);
  EXPECT_FALSE(input.GetKeyDown(Key::P));
  EXPECT_TRUE(input.GetKey(Key::P));
  devices.HandleEvent(KeyEvent(SDL_SCANCODE_P, false), 720);
  devices.HandleEvent(KeyEvent(SDL_SCANCODE_P, true), 720);
  input.Update(1.0f / 30);
  EXPECT_TRUE(input.GetKeyDown(Key::P));
  // Letting go of everything (the window lost its focus) drops a tap not yet seen.
  devices.HandleEvent(KeyEvent(SDL_SCANCODE_P, false), 720);
  devices.HandleEvent(MouseButton(SDL_BUTTON_MIDDLE, true), 720);
  devices.HandleEvent(MouseButton(SDL_BUTTON_MIDDLE, false), 720);
  devices.ReleaseAll();
  input.Update(1.0f / 30);
  EXPECT_FALSE(input.GetMouseButtonDown(2));
  EXPECT_FALSE(input.GetKey(Key::P));
}

TEST(SdlInput, TheStickHasADeadZoneAndPointsUpAsTheGameDoes) {
  EXPECT_EQ(SdlInput::ShapeStick({0.1f, 0.05f}), glm::vec2(0));
  EXPECT_NEAR(glm::length(SdlInput::ShapeStick({1, 0})), 1.0f, 1e-6f);
  EXPECT_NEAR(SdlInput::ShapeStick({0.575f, 0}).x, 0.5f, 1e-4f);  // the rest of the travel stretched back to 0..1
  SdlInput input;
  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  axis.caxis.value = -32767;  // pushed away from the player
  input.HandleEvent(axis, 720);
  axis.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  axis.caxis.value = 30000;
  input.HandleEvent(axis, 720);
  RawInput raw;
  input.Sample(raw);
  EXPECT_NEAR(raw.gamepadLeftY, 1.0f, 1e-4f);
  EXPECT_TRUE(raw.gamepadFire);
  axis.caxis.value = 1000;
  input.HandleEvent(axis, 720);
  SDL_Event south{};
  south.type = SDL_CONTROLLERBUTTONDOWN;
  south.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  input.HandleEvent(south, 720);
  input.Sample(raw);
  EXPECT_TRUE(raw.gamepadFire);  // the south button fires as well as the trigger
}

}  // namespace
}  // namespace pq::sdl
