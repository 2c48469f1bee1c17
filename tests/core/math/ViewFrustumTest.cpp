#include <gtest/gtest.h>

#include "MathExpect.h"
#include "core/math/ViewFrustum.h"

TEST(ViewFrustum, SetAnglesNormals) {
  ViewFrustum frustum;
  frustum.SetAngles(90, 60);
  ExpectNear(frustum.left, {-0.70710678f, 0, -0.70710678f});
  ExpectNear(frustum.right, {0.70710678f, 0, -0.70710678f});
  ExpectNear(frustum.top, {0, 0.8660254f, -0.5f});
  ExpectNear(frustum.bottom, {0, -0.8660254f, -0.5f});
}

TEST(ViewFrustum, ClassifyPoint) {
  ViewFrustum frustum;
  frustum.SetAngles(90, 90);
  struct Case {
    float3 point;
    int expected;
  } cases[] = {
      {{0, 0, 1}, 0},   {{2, 0, 1}, 2},  {{-2, 0, 1}, 1},   {{0, 2, 1}, 4},
      {{0, -2, 1}, 8},  {{2, 2, 1}, 6},  {{0, 0, -1}, 15}, {{0.9f, 0.9f, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z);
    EXPECT_EQ(frustum.ClassifyPoint(c.point), c.expected);
  }
  // Straight ahead is inside for any opening below 180 degrees.
  for (float angle : {1.0f, 45.0f, 120.0f, 179.0f}) {
    frustum.SetAngles(angle, angle);
    EXPECT_EQ(frustum.ClassifyPoint({0, 0, 1}), 0) << angle;
  }
}

TEST(ViewFrustum, ClassifySphere) {
  ViewFrustum frustum;
  frustum.SetAngles(90, 90);
  // Distances to the right plane of a centre (2, 0, 1): (2 - 1) / sqrt 2 = 0.7071.
  struct Case {
    const char* name;
    float3 centre;
    float radius;
    int expected;
  } cases[] = {
      {"far ahead, small", {0, 0, 10}, 1, 3},
      {"near, crossing all planes", {0, 0, 1}, 1, 2},
      {"centre outside right, reaching in", {2, 0, 1}, 1, 1},
      {"outside right by more than the radius", {2, 0, 1}, 0.5f, 0},
      {"behind the eye", {0, 0, -10}, 1, 0},
      {"a point inside", {0, 0, 1}, 0, 3},
      {"a point on the right plane", {1, 0, 1}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frustum.ClassifySphere(c.centre, c.radius), c.expected);
  }
}
