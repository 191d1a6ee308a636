// SDL's events turned into the game's raw input. The events are built by hand, as SDL would
// deliver them; no device is needed.

#include <gtest/gtest.h>

#include <SDL.h>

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
