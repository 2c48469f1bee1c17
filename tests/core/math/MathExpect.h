#pragma once
// Tolerant comparisons of math values for the math tests.
#include <gtest/gtest.h>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

inline void ExpectNear(const float3& actual, const float3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectNear(const quaternion& actual, const quaternion& expected,
                       float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}
