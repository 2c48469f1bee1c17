#include <gtest/gtest.h>

#include "core/math/Angles.h"

TEST(Angles, WrapAngle02Pi) {
  struct Case {
    float angle, expected;
  } cases[] = {
      {0, 0},
      {1, 1},
      {-kPi / 2, 3 * kPi / 2},
      {7 * kPi / 2, 3 * kPi / 2},
      {kTwoPi, 0},
      {-7, kTwoPi - 7 + kTwoPi},
      // The true result, 2 pi - 1e-10, rounds to 2 pi: the range ends below it.
      {-1e-10f, 0},
  };
  for (const Case& c : cases) {
    float wrapped = WrapAngle02Pi(c.angle);
    EXPECT_NEAR(wrapped, c.expected, 2e-6f) << c.angle;
    EXPECT_GE(wrapped, 0.0f);
    EXPECT_LT(wrapped, kTwoPi);
  }
}

TEST(Angles, WrapAngleMinusPiPi) {
  struct Case {
    float angle, expected;
  } cases[] = {
      {kPi, kPi},  // the ends are kept
      {-kPi, -kPi},
      {0.5f, 0.5f},
      {3 * kPi / 2, -kPi / 2},
      {-3 * kPi / 2, kPi / 2},
      {7, 7 - kTwoPi},
      {-7, -7 + kTwoPi},
      {10, 10 - 2 * kTwoPi},
  };
  for (const Case& c : cases) EXPECT_NEAR(WrapAngleMinusPiPi(c.angle), c.expected, 2e-6f) << c.angle;
  EXPECT_EQ(WrapAngleMinusPiPi(kPi), kPi);
}

TEST(Angles, SignedAngle2D) {
  struct Case {
    float2 a, b;
    float expected;
  } cases[] = {
      {{1, 0}, {0, 1}, kPi / 2},
      {{0, 1}, {1, 0}, -kPi / 2},
      {{2, 0}, {3, 3}, kPi / 4},
      {{1, 0}, {-1, 0}, kPi},
      {{0, -5}, {0, -1}, 0},
      {{0, 0}, {1, 0}, 0},  // no direction: no angle
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SignedAngle2D(c.a, c.b), c.expected, 1e-6f) << c.a.x << "," << c.a.y;
}
