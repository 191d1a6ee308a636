#pragma once
// The follow camera's rig: glides towards the player every frame, never turns.

#include "platform/scene/component.h"

namespace pq {

class TheCam : public Component {
 public:
  static constexpr std::string_view kTypeName = "TheCam";
  using Base = Component;

  Ref<Node> Target;  // the player's node; found by the tag "Player" when not set
  float Speed = 5;   // the fraction of the remaining distance closed per second

  void OnFrame() override;

  static void Reflect(TypeBuilder<TheCam>& t);
};

}  // namespace pq
