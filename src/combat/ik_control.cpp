/*
 * Pins each limb that has a target node to that node's position and rotation on every IK pass.
 * OnStart must have found the animator on the same object before the first pass uses it.
 */
#include "combat/ik_control.h"

#include "platform/engine.h"
#include "platform/view/animator.h"

namespace pq {

void IKControl::Reflect(TypeBuilder<IKControl>& t) {
  t.Field("animator", &IKControl::animator)
      .Field("RH", &IKControl::RH)
      .Field("LH", &IKControl::LH)
      .Field("RL", &IKControl::RL)
      .Field("LL", &IKControl::LL);
}

const TypeRegistration<IKControl> kIKControlType;

void IKControl::OnStart() { animator = Ref<Animator>(GetComponent<Animator>()); }

void IKControl::OnIkPass() {
  Animator& a = *animator;
  // Points at the members, so each pass reads the targets as they are set now.
  const std::pair<const Ref<Node>*, AvatarIkGoal> goals[] = {
      {&RL, AvatarIkGoal::RightFoot}, {&LL, AvatarIkGoal::LeftFoot}, {&RH, AvatarIkGoal::RightHand}, {&LH, AvatarIkGoal::LeftHand}};
  for (auto [target, goal] : goals) {
    if (!*target) continue;  // an empty target leaves the limb to the animation
    const Node& n = **target;
    // Full weight: the target replaces the animated pose instead of blending with it.
    a.SetIkPositionWeight(goal, 1);
    a.SetIkRotationWeight(goal, 1);
    a.SetIkPosition(goal, n.position());
    a.SetIkRotation(goal, n.rotation());
  }
}

}  // namespace pq
