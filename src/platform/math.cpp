#include "platform/math.h"

#include <cmath>
#include <limits>

namespace pq {

Quat EulerToQuat(const Vec3& e) {
  const Vec3 r = glm::radians(e);
  const Quat yaw = AngleAxis(r.y, kUp);
  const Quat pitch = AngleAxis(r.x, kRight);
  const Quat roll = AngleAxis(r.z, kForward);
  return yaw * pitch * roll;  // roll applied first, yaw last
}

Quat AngleAxis(float radians, const Vec3& axis) {
  // Most turns built from Euler angles are about one axis: the others need no sine. SinCos gives
  // (±0, 1) at ±0, which this repeats to the bit, sign of the zero included.
  if (radians == 0) return Quat(1, axis * (radians * 0.5f));
  float s, c;
  SinCos(radians * 0.5f, s, c);
  return Quat(c, axis * s);
}

Quat Slerp(const Quat& from, const Quat& to, float t) {
  Quat end = to;
  float cosAngle = glm::dot(from, to);
  if (cosAngle < 0) {  // the other way round is shorter
    end = -to;
    cosAngle = -cosAngle;
  }
  if (cosAngle > 1 - std::numeric_limits<float>::epsilon()) {
    // sin(angle) is nearly 0 below: a straight mix is as good and well-defined.
    return Quat(glm::mix(from.w, end.w, t), glm::mix(from.x, end.x, t), glm::mix(from.y, end.y, t),
                glm::mix(from.z, end.z, t));
  }
  const float angle = Acos(cosAngle);
  return (Sin((1 - t) * angle) * from + Sin(t * angle) * end) / Sin(angle);
}

float WrapDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;  // fmod of a tiny negative can round up to 360
  return d;
}

Vec3 QuatToEuler(const Quat& q) {
  // With R = Ry·Rx·Rz: forward = (cx·sy, −sx, cx·cy), right.y = cx·sz, up.y = cx·cz.
  const Vec3 f = q * kForward;
  const Vec3 r = q * kRight;
  const Vec3 u = q * kUp;
  const float sinPitch = glm::clamp(-f.y, -1.0f, 1.0f);
  const float pitch = Asin(sinPitch);
  float yaw, roll;
  if (std::abs(sinPitch) < 0.99999f) {
    yaw = Atan2(f.x, f.z);
    roll = Atan2(r.y, u.y);
  } else {
    // Looking straight up or down: yaw and roll turn about the same axis; keep it all in yaw.
    roll = 0;
    yaw = Atan2(-r.z, r.x);
  }
  return {WrapDegrees(glm::degrees(pitch)), WrapDegrees(glm::degrees(yaw)), WrapDegrees(glm::degrees(roll))};
}

float YawDegrees(const Quat& q) {
  // The same steps as QuatToEuler's, so the same bits.
  const Vec3 f = q * kForward;
  const float sinPitch = glm::clamp(-f.y, -1.0f, 1.0f);
  if (std::abs(sinPitch) < 0.99999f) return WrapDegrees(glm::degrees(Atan2(f.x, f.z)));
  const Vec3 r = q * kRight;
  return WrapDegrees(glm::degrees(Atan2(-r.z, r.x)));
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-12f) return kIdentityRotation;
  const Vec3 f = forward / len;
  Vec3 right = glm::cross(up, f);
  if (glm::dot(right, right) < 1e-12f) {
    // Forward along up: any right perpendicular to forward will do; choose one from world axes.
    right = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
  }
  right = glm::normalize(right);
  const Vec3 trueUp = glm::cross(f, right);
  glm::mat3 m(right, trueUp, f);  // columns: local x, y, z in world space
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace pq
