// Rotations built from and read back as Euler angles: the short ways agree with the long ones to
// the bit, because replays and state hashes depend on every bit.

#include "platform/math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "platform/float_math.h"
#include "platform/services/random.h"

namespace pq {
namespace {

bool SameBits(const Quat& a, const Quat& b) {
  const auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
  return same(a.w, b.w) && same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

// The turn about one axis exactly as the sine gives it, with no shortcut for a zero angle.
Quat TurnBySine(float radians, const Vec3& axis) {
  float s, c;
  SinCos(radians * 0.5f, s, c);
  return Quat(c, axis * s);
}

TEST(Rotation, EulerAnglesWithZerosGiveTheBitsTheSineWould) {
  struct Case {
    Vec3 degrees;
  };
  for (auto [degrees] : {Case{{0, 37.5f, 0}}, Case{{-0.0f, 211, 0}}, Case{{0, -0.0f, -0.0f}}, Case{{0, 0, 0}},
                         Case{{12, 0, 0}}, Case{{0, -359.9f, 45}}, Case{{-0.0f, -90, -0.0f}}, Case{{5, 6, 7}}}) {
    const Vec3 r = glm::radians(degrees);
    const Quat expected = TurnBySine(r.y, kUp) * TurnBySine(r.x, kRight) * TurnBySine(r.z, kForward);
    EXPECT_TRUE(SameBits(EulerToQuat(degrees), expected)) << degrees.x << " " << degrees.y << " " << degrees.z;
  }
}

TEST(Rotation, YawAloneIsTheYawOfAllThreeAngles) {
  Random random(7);
  const auto yawOf = [](const Quat& q) {
    const float full = QuatToEuler(q).y;
    const float alone = YawDegrees(q);
    return std::bit_cast<uint32_t>(full) == std::bit_cast<uint32_t>(alone);
  };
  for (int i = 0; i < 2000; ++i) {
    // One draw a statement: the angles come out in the same order on every build.
    const float pitch = random.Range(-180.0f, 180.0f);
    const float yaw = random.Range(-720.0f, 720.0f);
    const float roll = random.Range(-180.0f, 180.0f);
    const Vec3 degrees(pitch, yaw, roll);
    const Quat q = EulerToQuat(degrees);
    EXPECT_TRUE(yawOf(q)) << degrees.x << " " << degrees.y << " " << degrees.z;
    // Upright turns, as people and cars make them.
    EXPECT_TRUE(yawOf(EulerToQuat({0, degrees.y, 0}))) << degrees.y;
  }
  // Straight up and down, where the roll folds into the yaw.
  for (float pitch : {90.0f, -90.0f, 89.9999f})
    for (float yaw : {0.0f, 30.0f, 200.0f}) EXPECT_TRUE(yawOf(EulerToQuat({pitch, yaw, 25}))) << pitch << " " << yaw;
}

}  // namespace
}  // namespace pq
