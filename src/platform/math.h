#pragma once
// Vectors, rotations and colours as the game uses them.
// Space: y is up, a node's forward is local +z and its right local +x. Euler angles are degrees,
// applied z (roll), then x (pitch), then y (yaw); positive yaw turns +z towards +x, positive pitch
// tips the forward axis down.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/float_math.h"

namespace pq {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA in [0, 1].
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};

inline const Quat kIdentityRotation{1, 0, 0, 0};

// Euler angles (degrees, x = pitch, y = yaw, z = roll) to a rotation.
Quat EulerToQuat(const Vec3& eulerDegrees);

// The inverse of EulerToQuat, each angle in [0, 360). Pitch is kept in [-90, 90] (as 270..360 and
// 0..90); at a pitch of ±90 the roll is folded into the yaw.
Vec3 QuatToEuler(const Quat& rotation);
// QuatToEuler(rotation).y to the bit, without the pitch and roll: for turning on the spot every frame.
float YawDegrees(const Quat& rotation);

// The rotation whose forward points along `forward` and whose up is as close to `up` as possible.
// A zero forward gives the identity; a forward parallel to `up` picks a stable up.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);

// The rotation by `radians` about the unit `axis` (glm::angleAxis, through the game's own sine).
Quat AngleAxis(float radians, const Vec3& axis);

// From `from` (t = 0) to `to` (t = 1) at a steady angular speed, the short way round; nearly equal
// rotations are mixed linearly (glm::slerp, through the game's own trigonometry).
Quat Slerp(const Quat& from, const Quat& to, float t);

// Angle in degrees reduced to [0, 360).
float WrapDegrees(float degrees);

inline float HorizontalDistance(const Vec3& a, const Vec3& b) {
  return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

}  // namespace pq
