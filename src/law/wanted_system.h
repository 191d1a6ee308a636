#pragma once
// The wanted level: how much the police are after the player.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class UiImage;

// One HUD star of the wanted level. Its image (on TheStar or below it) changes alpha only.
class WantedStars : public Component {
 public:
  static constexpr std::string_view kTypeName = "WantedStars";
  using Base = Component;

  Ref<SceneObject> TheStar;
  float timePeriod = 0.3f;   // seconds of one blink
  float timeSinceStart = 0;  // blink phase; advances only while blinking

  // Three quarters of a period, where the sine is at its lowest: a blink starts from invisible.
  void OnStart() override { timeSinceStart = timePeriod * 3 * 0.25f; }
  // Shown as it was left.
  void Activate();
  // Opaque again, then hidden, so it comes back opaque.
  void Deactivate();
  void Blink();
  void ResetBlink();

  static void Reflect(TypeBuilder<WantedStars>& t);

 private:
  // Found also while the star is hidden, as every hidden star is touched in every frame.
  UiImage& Image() const;
  void SetAlpha(float a) const;
};

class WantedSystem : public Component {
 public:
  static constexpr std::string_view kTypeName = "WantedSystem";
  using Base = Component;

  int WantedLevel = 0;
  // Its length N fixes the highest level, N − 1.
  std::vector<Ref<WantedStars>> wantedStars;
  float HeatLossTimestamp = 0;  // a countdown in seconds, not a game-time stamp

  // Adds a signed amount, clamps into [0, N − 1] and re-arms the countdown at ten seconds a level.
  void AddLevel(int Amount);
  // Lights the stars below the level; counts the level down in game time, one level per tick,
  // the top star blinking through the last 3 s of each.
  void OnFrame() override;
  // Back to 0; cops below this object drop their targets.
  void ResetLevels();
  // A cop or a police vehicle has turned on `target`: when that is the player and nobody was
  // after them yet, the level rises to 1.
  void PoliceTurnedOn(const Ref<SceneObject>& target);

  static void Reflect(TypeBuilder<WantedSystem>& t);
};

}  // namespace pq
