#include "platform/view/render/gl/limb_layout.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace pq::gl {

namespace {

Mat4 Place(Vec3 center, Quat rotation, Vec3 size) {
  return glm::translate(Mat4(1), center) * glm::mat4_cast(rotation) * glm::scale(Mat4(1), size);
}

// A capsule from joint `a` to joint `b`, `width` across. It reaches half a width past each end so
// neighbouring pieces overlap at the joint instead of leaving a gap when it bends.
Limb Segment(Vec3 a, Vec3 b, float width, LimbMaterial material) {
  const Vec3 d = b - a;
  const float length = glm::length(d);
  // The mesh's +y runs along the bone; a bone of no length keeps the rest direction.
  const Quat turn = length > 1e-5f ? glm::rotation(Vec3(0, 1, 0), d / length) : Quat(1, 0, 0, 0);
  const float total = length + width;
  return {LimbShape::Capsule, material, Place((a + b) * 0.5f, turn, Vec3(width, total, width)), total / width};
}

// A box hanging from a limb joint along its bone (rest −y), nudged forward by `forward`.
Limb Hanging(const JointPose& j, Vec3 size, float forward, LimbMaterial material) {
  const Vec3 center = j.position + j.rotation * Vec3(0, -size.y * 0.5f, forward);
  return {LimbShape::Box, material, Place(center, j.rotation, size), 1};
}

}  // namespace

void LayoutCharacter(const Pose& p, std::vector<Limb>& out) {
  using enum Joint;
  const JointPose& hips = p[Hips];
  const JointPose& chest = p[Spine];
  // Chest: from a little above the pelvis up past the chest joint to the shoulders.
  const Vec3 torsoBottom = hips.position + hips.rotation * Vec3(0, 0.05f, 0);
  const Vec3 torsoTop = chest.position + chest.rotation * Vec3(0, 0.14f, 0);
  const float torsoHeight = glm::length(torsoTop - torsoBottom);
  out.push_back({LimbShape::Box, LimbMaterial::Shirt,
                 Place((torsoBottom + torsoTop) * 0.5f, glm::slerp(hips.rotation, chest.rotation, 0.7f),
                       Vec3(0.36f, torsoHeight, 0.2f)),
                 1});
  out.push_back({LimbShape::Box, LimbMaterial::Trousers,
                 Place(hips.position, hips.rotation, Vec3(0.32f, 0.16f, 0.2f)), 1});
  out.push_back({LimbShape::Sphere, LimbMaterial::Skin, Place(p[Head].position, p[Head].rotation, Vec3(0.24f)), 1});

  const auto arm = [&](Joint upper, Joint fore, Joint hand) {
    out.push_back(Segment(p[upper].position, p[fore].position, 0.1f, LimbMaterial::Shirt));
    out.push_back(Segment(p[fore].position, p[hand].position, 0.085f, LimbMaterial::Skin));
    out.push_back(Hanging(p[hand], Vec3(0.07f, 0.1f, 0.09f), 0, LimbMaterial::Skin));
  };
  arm(LeftUpperArm, LeftForearm, LeftHand);
  arm(RightUpperArm, RightForearm, RightHand);

  const auto leg = [&](Joint thigh, Joint shin, Joint foot) {
    out.push_back(Segment(p[thigh].position, p[shin].position, 0.14f, LimbMaterial::Trousers));
    out.push_back(Segment(p[shin].position, p[foot].position, 0.11f, LimbMaterial::Trousers));
    out.push_back(Hanging(p[foot], Vec3(0.1f, 0.08f, 0.24f), 0.06f, LimbMaterial::Trousers));
  };
  leg(LeftThigh, LeftShin, LeftFoot);
  leg(RightThigh, RightShin, RightFoot);
}

}  // namespace pq::gl
