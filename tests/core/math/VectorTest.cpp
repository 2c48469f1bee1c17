#include <gtest/gtest.h>

#include <climits>

#include "core/math/Vector.h"
#include "MathExpect.h"

TEST(Vector, NormalizeDividesByLengthAndLeavesZeroAlone) {
  struct Case {
    float3 input, expected;
  } cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, {0, 0, -1}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input.x << "," << c.input.y << "," << c.input.z);
    float3 v = c.input;
    v.Normalize();
    ExpectNear(v, c.expected);
    ExpectNear(c.input.GetNormalized(), c.expected);
  }
  float2 zero;
  zero.Normalize();
  EXPECT_EQ(zero, float2(0, 0));
  EXPECT_EQ(float2(0, -2).Normalized(), float2(0, -1));
}

TEST(Vector, CrossAndDot) {
  EXPECT_EQ(float3(1, 0, 0).Cross({0, 1, 0}), float3(0, 0, 1));
  EXPECT_EQ(float3(1, 2, 3).Cross({4, 5, 6}), float3(-3, 6, -3));
  EXPECT_EQ(float3(1, 2, 3).Dot(4, 5, 6), 32.0f);
  EXPECT_EQ(float3(2, 3, 6).Length(), 7.0f);
  EXPECT_TRUE(float3(1, 2, 3) != float3(1, 2, 4));
  EXPECT_FALSE(float3(1, 2, 3) != float3(1, 2, 3));
}

TEST(Vector, Int3NegateWrapsTheMostNegativeValue) {
  int3 v(INT_MIN, 5, -7);
  v.Negate();
  EXPECT_EQ(v, int3(INT_MIN, -5, 7));
}

TEST(Vector, MakePerpendicularUnit) {
  struct Case {
    float3 input, expected;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 1}},       // |x| >= 0.9: (-z, 0, x) / |(x, z)|
      {{0, 1, 0}, {0, 0, -1}},      // otherwise (0, z, -y) / |(y, z)|
      {{0.6f, 0.8f, 0}, {0, 0, -1}},
      {{0, 0, 2}, {0, 1, 0}},
      {{0.5f, 0, 0}, {0, 0, 1}},    // short vector along x: the other plane
      {{0, 0, 0}, {0, 0, 1}},       // no perpendicular exists: a fixed unit vector
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input.x << "," << c.input.y << "," << c.input.z);
    ExpectNear(MakePerpendicularUnit(c.input), c.expected);
  }
}

TEST(Vector, PlaneSpaceGivesAnOrthonormalPair) {
  struct Case {
    float3 normal, p, q;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},  // zero normal: the x and y axes
  };
  for (const Case& c : cases) {
    float3 p, q;
    PlaneSpace(c.normal, p, q);
    ExpectNear(p, c.p);
    ExpectNear(q, c.q);
  }
  const float3 normals[] = {{0.6f, 0, 0.8f}, {0.48f, 0.6f, 0.64f}, {0, -0.8f, 0.6f}};
  for (const float3& n : normals) {
    float3 p, q;
    PlaneSpace(n, p, q);
    EXPECT_NEAR(p.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(q.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(p.Dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(q.Dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(p.Dot(q), 0.0f, 1e-6f);
  }
}
