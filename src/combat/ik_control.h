#pragma once
// Puts hands and feet on target nodes during the animation IK pass.

#include "platform/scene/component.h"

namespace pq {

class Animator;

class IKControl : public Component {
 public:
  static constexpr std::string_view kTypeName = "IKControl";
  using Base = Component;

  Ref<Animator> animator;
  Ref<Node> RH;  // right hand
  Ref<Node> LH;  // left hand
  Ref<Node> RL;  // right foot
  Ref<Node> LL;  // left foot

  void OnStart() override;
  // A skin taken back from a pool finds its animator again at its next start.
  void OnReuse() override { StartAgain(); }
  void OnIkPass() override;
  void ResetIk() {
    RH.Reset();
    LH.Reset();
    RL.Reset();
    LL.Reset();
  }

  static void Reflect(TypeBuilder<IKControl>& t);
};

}  // namespace pq
