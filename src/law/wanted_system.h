#pragma once
// The wanted level: how much the police are after the player.

#include <vector>

#include "platform/engine.h"

namespace pq {

// One HUD star of the wanted level.
class WantedStars : public Component {
 public:
  static constexpr std::string_view kTypeName = "WantedStars";
  using Base = Component;

  Ref<SceneObject> TheStar;
  float timePeriod = 0.3f;
  float timeSinceStart = 0;

  static void Reflect(TypeBuilder<WantedStars>& t);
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
  // Back to 0; cops below this object drop their targets.
  void ResetLevels();
  // A cop or a police vehicle has turned on `target`: when that is the player and nobody was
  // after them yet, the level rises to 1.
  void PoliceTurnedOn(const Ref<SceneObject>& target);

  static void Reflect(TypeBuilder<WantedSystem>& t);
};

}  // namespace pq
