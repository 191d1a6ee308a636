#include "platform/view/animator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtx/quaternion.hpp>

#include "platform/engine.h"

namespace pq {

const TypeRegistration<Animator> kAnimatorType;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Body measures in metres, for a character of about 1.75 m standing on its node's origin.
constexpr float kHipHeight = 0.95f;
constexpr float kHipHalfWidth = 0.1f;
constexpr float kSpineLength = 0.35f;   // pelvis to chest
constexpr float kNeckLength = 0.3f;     // chest to the middle of the head
constexpr float kShoulderHalfWidth = 0.19f;
constexpr float kShoulderRise = 0.1f;   // shoulders above the chest joint
constexpr float kUpperArm = 0.28f;
constexpr float kForearm = 0.26f;
constexpr float kThigh = 0.45f;
constexpr float kShin = 0.43f;
constexpr float kLyingThickness = 0.12f;  // joints rest this high once the body lies flat

constexpr float kBreathSeconds = 3.6f;  // one breath
constexpr float kGaitResponse = 10;     // 1/s: how fast the stride follows a new "V"

// The stride at a few values of "V", linearly between them and held past the last.
struct GaitKey {
  float v;
  float cyclesPerSecond;  // full strides (left and right step)
  float swing;            // radians of thigh swing either side
  float elbow;            // radians of elbow bend
  float lean;             // radians of forward lean
};
constexpr GaitKey kGait[] = {
    {0, 0, 0, 0.15f, 0},
    {0.3f, 0.9f, 0.35f, 0.25f, 0.03f},  // walk
    {1, 1.3f, 0.6f, 0.9f, 0.12f},       // run
    {10, 1.5f, 0.75f, 1.3f, 0.22f},     // full sprint
};

GaitKey GaitAt(float v) {
  v = std::max(v, 0.0f);
  for (size_t i = 1; i < std::size(kGait); ++i) {
    const GaitKey& a = kGait[i - 1];
    const GaitKey& b = kGait[i];
    if (v > b.v) continue;
    const float t = (v - a.v) / (b.v - a.v);
    return {v, std::lerp(a.cyclesPerSecond, b.cyclesPerSecond, t), std::lerp(a.swing, b.swing, t),
            std::lerp(a.elbow, b.elbow, t), std::lerp(a.lean, b.lean, t)};
  }
  return kGait[std::size(kGait) - 1];
}

// Positive pitch tips an upright bone forward and swings a hanging one backward.
Quat Pitch(float radians) { return AngleAxis(radians, kRight); }
Quat Yaw(float radians) { return AngleAxis(radians, kUp); }
// Positive roll moves a hanging bone towards +x.
Quat Roll(float radians) { return AngleAxis(radians, kForward); }

constexpr Vec3 kDown{0, -1, 0};

// Angles that drive one body pose, in the character's own space.
struct BodyAngles {
  float hipDrop = 0;  // metres
  float hipTwist = 0;
  float lean = 0;
  float breath = 0;  // -1..1
  float legSwing[2] = {0, 0};  // left, right; positive forward
  float knee[2] = {0, 0};
  float armSwing[2] = {0, 0};  // positive forward (and up, past a quarter turn)
  float armSpread = 0.08f;     // outwards from the body
  float elbow[2] = {0.15f, 0.15f};
};

// The pose of the body in its own space (origin between the feet, +z forward).
Pose PoseBody(const BodyAngles& a) {
  Pose p;
  const Vec3 hips(0, kHipHeight - a.hipDrop, 0);
  const Quat hipRot = Yaw(a.hipTwist) * Pitch(a.lean * 0.3f);
  p[Joint::Hips] = {hips, hipRot};

  // The chest counter-rotates against the hips and rises a little with each breath.
  const Quat chestRot = hipRot * Pitch(a.lean * 0.7f - 0.02f * a.breath) * Yaw(-2 * a.hipTwist);
  const Vec3 chest = hips + hipRot * Vec3(0, kSpineLength + 0.01f * a.breath, 0);
  p[Joint::Spine] = {chest, chestRot};
  // The head keeps looking ahead whatever the chest does.
  p[Joint::Head] = {chest + chestRot * Vec3(0, kNeckLength, 0), chestRot * Pitch(-a.lean)};

  const Joint arms[2][3] = {{Joint::LeftUpperArm, Joint::LeftForearm, Joint::LeftHand},
                            {Joint::RightUpperArm, Joint::RightForearm, Joint::RightHand}};
  const Joint legs[2][3] = {{Joint::LeftThigh, Joint::LeftShin, Joint::LeftFoot},
                            {Joint::RightThigh, Joint::RightShin, Joint::RightFoot}};
  for (int side = 0; side < 2; ++side) {
    const float outward = side == 0 ? -1.0f : 1.0f;  // left is −x

    const Vec3 shoulder = chest + chestRot * Vec3(outward * kShoulderHalfWidth, kShoulderRise, 0);
    const Quat upperArm = chestRot * Pitch(-a.armSwing[side]) * Roll(outward * a.armSpread);
    const Vec3 elbow = shoulder + upperArm * (kDown * kUpperArm);
    const Quat forearm = upperArm * Pitch(-a.elbow[side]);  // elbows bend forwards
    p[arms[side][0]] = {shoulder, upperArm};
    p[arms[side][1]] = {elbow, forearm};
    p[arms[side][2]] = {elbow + forearm * (kDown * kForearm), forearm};

    // Thighs swing from the hips but not with their lean, so the legs stay under the body.
    const Vec3 hip = hips + hipRot * Vec3(outward * kHipHalfWidth, -0.03f, 0);
    const Quat thigh = hipRot * Pitch(-a.lean * 0.3f - a.legSwing[side]);
    const Vec3 knee = hip + thigh * (kDown * kThigh);
    const Quat shin = thigh * Pitch(a.knee[side]);  // knees bend backwards
    const Vec3 ankle = knee + shin * (kDown * kShin);
    p[legs[side][0]] = {hip, thigh};
    p[legs[side][1]] = {knee, shin};
    p[legs[side][2]] = {ankle, Yaw(a.hipTwist)};  // feet stay level
  }
  return p;
}

struct Chain {
  Joint root, mid, end;
  Vec3 bendHint;  // in the character's space: where the middle joint points when the limb is straight
};
constexpr Chain kChains[kIkGoalCount] = {
    {Joint::LeftUpperArm, Joint::LeftForearm, Joint::LeftHand, {0, 0, -1}},     // elbows back
    {Joint::RightUpperArm, Joint::RightForearm, Joint::RightHand, {0, 0, -1}},
    {Joint::LeftThigh, Joint::LeftShin, Joint::LeftFoot, {0, 0, 1}},            // knees forward
    {Joint::RightThigh, Joint::RightShin, Joint::RightFoot, {0, 0, 1}},
};

// Bends a two-bone limb so that its end reaches `target` (or points at it, stretched, when it is
// out of reach), keeping the plane the limb bends in where it can. Bone lengths stay as they are.
void SolveTwoBone(Pose& p, const Chain& chain, const Vec3& target, const Vec3& worldHint) {
  JointPose& root = p[chain.root];
  JointPose& mid = p[chain.mid];
  JointPose& end = p[chain.end];
  const Vec3 a = root.position;
  const Vec3 b = mid.position;
  const Vec3 c = end.position;
  const float upper = glm::length(b - a);
  const float lower = glm::length(c - b);
  const Vec3 toTarget = target - a;
  const float reach = glm::length(toTarget);
  if (reach < 1e-5f || upper < 1e-5f || lower < 1e-5f) return;
  const Vec3 dir = toTarget / reach;
  const float d = std::clamp(reach, std::abs(upper - lower) + 1e-5f, upper + lower);

  Vec3 bend = (b - a) - dir * glm::dot(b - a, dir);
  if (glm::dot(bend, bend) < 1e-8f) bend = worldHint - dir * glm::dot(worldHint, dir);
  if (glm::dot(bend, bend) < 1e-8f) return;  // the hint lies along the limb too: nothing to bend by
  bend = glm::normalize(bend);

  // Law of cosines for the angle at the root between the target line and the upper bone.
  const float cosRoot = std::clamp((upper * upper + d * d - lower * lower) / (2 * upper * d), -1.0f, 1.0f);
  const float sinRoot = std::sqrt(1 - cosRoot * cosRoot);
  const Vec3 newMid = a + upper * (dir * cosRoot + bend * sinRoot);
  const Vec3 newEnd = a + dir * d;

  const Quat turnUpper = glm::rotation(glm::normalize(b - a), glm::normalize(newMid - a));
  const Quat turnLower = glm::rotation(glm::normalize(c - b), glm::normalize(newEnd - newMid));
  root.rotation = glm::normalize(turnUpper * root.rotation);
  mid = {newMid, glm::normalize(turnLower * mid.rotation)};
  end = {newEnd, glm::normalize(turnLower * end.rotation)};
}

}  // namespace

std::string_view JointName(Joint joint) {
  static constexpr std::string_view kNames[kJointCount] = {
      "Hips",          "Spine",        "Head",      "LeftUpperArm", "LeftForearm",
      "LeftHand",      "RightUpperArm", "RightForearm", "RightHand", "LeftThigh",
      "LeftShin",      "LeftFoot",     "RightThigh", "RightShin",   "RightFoot"};
  return kNames[size_t(joint)];
}

// --- states and parameters -----------------------------------------------------------------------

void Animator::OnReuse() {
  stateTime_ = 0;
  clock_ = 0;
  gaitV_ = 0;
  gaitPhase_ = 0;
  // Kept rather than cleared, so reuse allocates nothing: a parameter never set reads 0 as well.
  for (auto& [name, value] : floats_) value = 0;
  ik_ = {};
  ikChanged_ = false;
  baseInputs_ = {};
  ikInputs_ = {};
  base_ = {};
  pose_ = {};
  baseMade_ = poseMade_ = true;
}

void Animator::OnEnable() {
  if (defaultState == kMoveState || defaultState == kDeadBackFlyState) {
    Enter(defaultState);
  } else {
    engine().log().Warn("Animator on \"" + object().name() + "\" has no state \"" + defaultState + "\"; using Move");
    Enter(kMoveState);
  }
}

void Animator::Play(std::string_view state) {
  if (state != kMoveState && state != kDeadBackFlyState) {
    engine().log().Warn("Animator on \"" + object().name() + "\" has no state \"" + std::string(state) + "\"");
    return;
  }
  Enter(state);
}

void Animator::Enter(std::string_view state) {
  state_ = std::string(state);
  stateTime_ = 0;
  BuildBasePose();
  SolveIk();
}

namespace {
template <class List>
auto* FindFloat(List& floats, std::string_view name) {
  for (auto& entry : floats)
    if (entry.first == name) return &entry.second;
  return static_cast<decltype(&floats.front().second)>(nullptr);
}
}  // namespace

void Animator::SetFloat(std::string_view name, float value) {
  if (float* kept = FindFloat(floats_, name)) *kept = value;
  else floats_.emplace_back(std::string(name), value);
}

float Animator::GetFloat(std::string_view name) const {
  const float* kept = FindFloat(floats_, name);
  return kept ? *kept : 0.0f;
}

void Animator::SetIkPosition(AvatarIkGoal goal, Vec3 worldPosition) {
  ik_[size_t(goal)].position = worldPosition;
  ikChanged_ = true;
}

void Animator::SetIkRotation(AvatarIkGoal goal, Quat worldRotation) {
  ik_[size_t(goal)].rotation = glm::normalize(worldRotation);
  ikChanged_ = true;
}

void Animator::SetIkPositionWeight(AvatarIkGoal goal, float weight) {
  ik_[size_t(goal)].positionWeight = std::clamp(weight, 0.0f, 1.0f);
  ikChanged_ = true;
}

void Animator::SetIkRotationWeight(AvatarIkGoal goal, float weight) {
  ik_[size_t(goal)].rotationWeight = std::clamp(weight, 0.0f, 1.0f);
  ikChanged_ = true;
}

// --- posing --------------------------------------------------------------------------------------

void Animator::Advance(float dt) {
  dt = std::max(dt, 0.0f);
  stateTime_ += dt;
  clock_ += dt;
  if (state_ == kMoveState) {
    const float v = std::clamp(GetFloat("V"), 0.0f, kGait[std::size(kGait) - 1].v);
    // Every frame has the same step and most people keep their pace, so both answers are kept
    // for the input they came from: the same input gives the same bits.
    if (dt != easedFor_) easedFor_ = dt, easing_ = 1 - Exp(-kGaitResponse * dt);
    gaitV_ += (v - gaitV_) * easing_;
    if (gaitV_ != cycledFor_) cycledFor_ = gaitV_, cycles_ = GaitAt(gaitV_).cyclesPerSecond;
    gaitPhase_ = std::fmod(gaitPhase_ + cycles_ * dt, 1.0f);
  }
  BuildBasePose();
  SolveIk();
}

void Animator::RefreshIk() {
  if (ikChanged_) SolveIk();
}

void Animator::BuildBasePose() {
  const Node& n = node();
  baseInputs_ = {state_ == kDeadBackFlyState, stateTime_, clock_, gaitV_, gaitPhase_, n.position(), n.rotation(),
                 n.lossyScale()};
  baseMade_ = false;
  poseMade_ = false;
}

void Animator::SolveIk() {
  ikInputs_ = {ik_, node().rotation()};
  ikChanged_ = false;
  poseMade_ = false;
}

const Pose& Animator::pose() const {
  if (!baseMade_) MakeBasePose();
  if (!poseMade_) MakeIk();
  return pose_;
}

void Animator::MakeBasePose() const {
  const BaseInputs& in = baseInputs_;
  baseMade_ = true;
  BodyAngles a;
  a.breath = Sin(2 * kPi * in.clock / kBreathSeconds);
  const bool dead = in.dead;
  const float fall = dead ? std::min(in.stateTime / kFallSeconds, 1.0f) : 0.0f;
  if (dead) {
    // Thrown back: the arms fly up over the head and the knees give.
    a.armSwing[0] = a.armSwing[1] = 2.8f * fall;
    a.armSpread = 0.08f + 0.4f * fall;
    a.knee[0] = a.knee[1] = 0.4f * fall;
    a.breath = 0;
  } else {
    const GaitKey g = GaitAt(in.gaitV);
    const float phi = 2 * kPi * in.gaitPhase;
    const float s = Sin(phi);
    const float c = Cos(phi);
    a.lean = g.lean;
    a.hipDrop = 0.06f * g.swing * std::abs(s);  // lowest with the legs apart
    a.hipTwist = 0.15f * g.swing * s;
    a.legSwing[0] = g.swing * s;
    a.legSwing[1] = -g.swing * s;
    // A leg swinging forward lifts its foot by bending the knee.
    a.knee[0] = g.swing * (0.2f + 1.2f * std::max(0.0f, c));
    a.knee[1] = g.swing * (0.2f + 1.2f * std::max(0.0f, -c));
    // Each arm swings with the opposite leg.
    a.armSwing[0] = 0.8f * a.legSwing[1];
    a.armSwing[1] = 0.8f * a.legSwing[0];
    a.elbow[0] = a.elbow[1] = g.elbow;
  }
  Pose body = PoseBody(a);

  if (dead) {
    // The whole body tips backwards about the feet, falling ever faster, while it slides back and
    // settles on its back.
    const Quat tip = Pitch(-0.5f * kPi * fall * fall);
    const Vec3 shift(0, kLyingThickness * fall, -0.6f * (1 - (1 - fall) * (1 - fall)));
    for (JointPose& j : body.joints) j = {tip * j.position + shift, tip * j.rotation};
  }

  // As the node would place them: its position, then its rotation of its scaled space.
  const Quat world = in.rotation;
  for (size_t i = 0; i < body.joints.size(); ++i)
    base_.joints[i] = {in.position + world * (in.scale * body.joints[i].position),
                       glm::normalize(world * body.joints[i].rotation)};
}

void Animator::MakeIk() const {
  poseMade_ = true;
  pose_ = base_;
  const Quat world = ikInputs_.rotation;
  for (int g = 0; g < kIkGoalCount; ++g) {
    const IkGoal& goal = ikInputs_.goals[size_t(g)];
    const Chain& chain = kChains[g];
    if (goal.positionWeight > 0) {
      const Vec3 animated = pose_[chain.end].position;
      SolveTwoBone(pose_, chain, glm::mix(animated, goal.position, goal.positionWeight), world * chain.bendHint);
    }
    if (goal.rotationWeight > 0) {
      JointPose& end = pose_[chain.end];
      end.rotation = Slerp(end.rotation, goal.rotation, goal.rotationWeight);
    }
  }
}

void Animator::Reflect(TypeBuilder<Animator>& t) { t.Field("defaultState", &Animator::defaultState); }

}  // namespace pq
