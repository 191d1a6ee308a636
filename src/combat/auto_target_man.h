#pragma once
// Auto-aim: the nearest living target around the player, which the player faces while firing.

#include "platform/engine.h"

namespace pq {

class AutoTargetMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "AutoTargetMan";
  using Base = Component;

  Ref<SceneObject> ActiveTarget;

  static void Reflect(TypeBuilder<AutoTargetMan>& t) { t.Field("ActiveTarget", &AutoTargetMan::ActiveTarget); }
};

}  // namespace pq
