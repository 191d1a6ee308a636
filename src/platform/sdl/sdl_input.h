#pragma once
// The keyboard, the mouse and game controllers through SDL2, as RawInput. The front end hands it
// every SDL event; Sample reports the state they left and every press since the last Sample, so a
// key tapped between two frames still arrives as a press. Touches are not here: they steer the
// on-screen stick and press on-screen buttons, which the front end's pointer routing does.

#include <optional>
#include <vector>

#include "platform/services/input.h"

union SDL_Event;
struct _SDL_GameController;

namespace pq::sdl {

class SdlInput final : public InputBackend {
 public:
  // Sticks read zero below this share of their travel (worn sticks rest a little off centre); past
  // it the rest of the travel is stretched back to 0..1.
  static constexpr float kStickDeadZone = 0.15f;
  // A trigger counts as pulled past half way.
  static constexpr float kTriggerThreshold = 0.5f;

  SdlInput() = default;
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // `windowHeight` is in the units of the event's coordinates; SDL counts y from the top, the game
  // from the bottom.
  void HandleEvent(const SDL_Event& event, int windowHeight);
  // Lets go of everything, e.g. when the window loses focus and would never see the key-ups.
  void ReleaseAll();
  void Sample(RawInput& out) override;

  // The game's key for an SDL scancode, by position on the keyboard (WASD stays WASD on any
  // layout); nullopt for keys the game has no name for.
  static std::optional<Key> KeyForScancode(int scancode);
  // Both stick axes (each −1..1, +y up) with the radial dead zone applied.
  static glm::vec2 ShapeStick(glm::vec2 raw);

 private:
  RawInput state_;
  glm::vec2 stick_{0};
  bool triggerFire_ = false;
  bool southFire_ = false;
  std::vector<_SDL_GameController*> pads_;
};

}  // namespace pq::sdl
