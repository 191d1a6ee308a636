#pragma once
// Vector comparisons with a tolerance, naming what was compared when they fail.

#include <gtest/gtest.h>

#include "platform/math.h"

namespace pq::test {

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace pq::test
