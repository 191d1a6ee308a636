#pragma once
// A procedural humanoid: no skeletal assets, just a handful of joints posed in code each frame from
// the current state, the float parameters and the IK goals. The renderer draws limbs between the
// joints of pose().
//
// States: "Move" blends standing, walking and running by the float "V" (0 stands, 0.3 walks,
// 1 runs, 10 and above is a full sprint); "DeadBackFly" throws the body onto its back over
// kFallSeconds and leaves it lying there.
//
// Each frame the engine first advances every live animator (base pose, then IK towards the goals
// set so far), then runs the IK pass on the components beside each animator, then re-solves the
// limbs of the animators whose goals changed during that pass.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

enum class AvatarIkGoal { LeftHand, RightHand, LeftFoot, RightFoot };
inline constexpr int kIkGoalCount = 4;

enum class Joint {
  Hips, Spine, Head,
  LeftUpperArm, LeftForearm, LeftHand,
  RightUpperArm, RightForearm, RightHand,
  LeftThigh, LeftShin, LeftFoot,
  RightThigh, RightShin, RightFoot,
};
inline constexpr int kJointCount = 15;
std::string_view JointName(Joint joint);

// A joint in world space. A limb joint (upper arm, forearm, hand, thigh, shin, foot) sits at the
// start of its bone, which in the rest pose hangs straight down (−y) with the body facing +z; its
// rotation turns that rest direction to where the bone points now. Hips, spine and head stand up
// (+y) at rest. Hips is the pelvis, Spine the chest, Head the middle of the head.
struct JointPose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
};

struct Pose {
  std::array<JointPose, kJointCount> joints{};
  JointPose& operator[](Joint j) { return joints[size_t(j)]; }
  const JointPose& operator[](Joint j) const { return joints[size_t(j)]; }
};

class Animator : public Component {
 public:
  static constexpr std::string_view kTypeName = "Animator";
  using Base = Component;

  static constexpr std::string_view kMoveState = "Move";
  static constexpr std::string_view kDeadBackFlyState = "DeadBackFly";
  static constexpr float kFallSeconds = 0.6f;  // game time from standing to lying flat

  // Entered whenever the animator comes to life, so a pooled character comes back standing.
  std::string defaultState{kMoveState};

  // Enters `state` at time 0, even when already in it. An unknown state is logged and ignored.
  void Play(std::string_view state);
  const std::string& state() const { return state_; }
  // Seconds of game time since the current state was entered.
  float stateTime() const { return stateTime_; }

  void SetFloat(std::string_view name, float value);
  // 0 for a parameter never set.
  float GetFloat(std::string_view name) const;

  // Goals in world space; weights in [0, 1] (clamped) blend from the animated limb (0) to the goal
  // (1). All weights start at 0.
  void SetIkPosition(AvatarIkGoal goal, Vec3 worldPosition);
  void SetIkRotation(AvatarIkGoal goal, Quat worldRotation);
  void SetIkPositionWeight(AvatarIkGoal goal, float weight);
  void SetIkRotationWeight(AvatarIkGoal goal, float weight);
  Vec3 GetIkPosition(AvatarIkGoal goal) const { return ik_[size_t(goal)].position; }
  Quat GetIkRotation(AvatarIkGoal goal) const { return ik_[size_t(goal)].rotation; }
  float GetIkPositionWeight(AvatarIkGoal goal) const { return ik_[size_t(goal)].positionWeight; }
  float GetIkRotationWeight(AvatarIkGoal goal) const { return ik_[size_t(goal)].rotationWeight; }

  // Called by the engine once per frame on live animators with the frame's scaled deltaTime:
  // moves the state's clock and the stride, then poses the body at the node's current pose.
  void Advance(float dt);
  // Called by the engine after the IK pass: re-solves the limbs if a goal changed since the last
  // solve, from the same base pose.
  void RefreshIk();

  // Worked out when first asked for after a change, from what the animator and its node were at
  // that change: the same pose as if it had been made then, and none made for a frame nobody draws.
  const Pose& pose() const;
  // Where the stride cycle is, in cycles [0, 1): 0 and 0.5 are the legs passing each other.
  float gaitPhase() const { return gaitPhase_; }

  // When it comes to life: the default state, from time 0.
  void OnEnable() override;
  // Taken back from a pool: the clock, stride, parameters and limbs of a new animator.
  void OnReuse() override;

  static void Reflect(TypeBuilder<Animator>& t);

 private:
  struct IkGoal {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    float positionWeight = 0;
    float rotationWeight = 0;
  };
  // What a pose is made from, taken when the pose would change.
  struct BaseInputs {
    bool dead = false;
    float stateTime = 0;
    float clock = 0;
    float gaitV = 0;
    float gaitPhase = 0;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1};
  };
  struct IkInputs {
    std::array<IkGoal, kIkGoalCount> goals{};
    Quat rotation{1, 0, 0, 0};  // the node's, when the limbs were to be solved
  };
  void Enter(std::string_view state);
  // Takes the inputs of a new base pose, and of the limbs on it.
  void BuildBasePose();
  void SolveIk();
  void MakeBasePose() const;
  void MakeIk() const;

  std::string state_{kMoveState};
  float stateTime_ = 0;
  float clock_ = 0;      // seconds alive, for breathing
  float gaitV_ = 0;      // "V" eased towards its set value, so a sudden change does not snap limbs
  float gaitPhase_ = 0;  // cycles, [0, 1)
  float easedFor_ = -1;  // the step easing_ was worked out for (steps are never negative)
  float easing_ = 0;     // how much of the way to a new "V" one such step goes
  float cycledFor_ = -1;  // the eased "V" cycles_ was read for ("V" is never negative either)
  float cycles_ = 0;     // strides a second there
  // Set every frame by name, and an animator has one or two: a short list read front to back beats
  // any tree or hash of the names.
  std::vector<std::pair<std::string, float>> floats_;
  std::array<IkGoal, kIkGoalCount> ik_{};
  bool ikChanged_ = false;
  BaseInputs baseInputs_;
  IkInputs ikInputs_;
  mutable bool baseMade_ = true;  // base_ is made from baseInputs_
  mutable bool poseMade_ = true;  // pose_ is made from base_ and ikInputs_
  mutable Pose base_;  // before IK
  mutable Pose pose_;  // what is drawn
};

}  // namespace pq
