#pragma once
// The player's contact dispatcher: reacts to whatever the player's capsule touches while moving.

#include "platform/scene/component.h"

namespace pq {

class World;

class Player_Collision : public Component {
 public:
  static constexpr std::string_view kTypeName = "Player_Collision";
  using Base = Component;

  Ref<World> ActiveWorld;  // the world area touched last; never cleared

  // Runs for the ground under the player every frame, since the player is always pushed down.
  void OnControllerTouch(const ControllerTouch& touch) override;

  static void Reflect(TypeBuilder<Player_Collision>& t);
};

}  // namespace pq
