#include <gtest/gtest.h>

#include "MathExpect.h"
#include "core/math/Intersection.h"

namespace {
// A triangle in the z = 0 plane; its winding faces -z for the one-sided test.
const float3 kA(0, 0, 0), kB(1, 0, 0), kC(0, 1, 0);
}  // namespace

TEST(Intersection, RayTriangleIsOneSided) {
  struct Case {
    const char* name;
    float3 origin, direction;
    float expected;
  } cases[] = {
      {"from -z", {0.25f, 0.25f, -1}, {0, 0, 1}, 1},
      {"from -z, longer direction", {0.25f, 0.25f, -1}, {0, 0, 4}, 0.25f},
      {"from +z (back)", {0.25f, 0.25f, 1}, {0, 0, -1}, kNoHit},
      {"beside the hypotenuse", {0.6f, 0.6f, -1}, {0, 0, 1}, kNoHit},
      {"beside the a-b edge", {0.5f, -0.1f, -1}, {0, 0, 1}, kNoHit},
      {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, kNoHit},
      {"triangle behind the origin", {0.25f, 0.25f, 1}, {0, 0, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(RayTriangleIntersect(c.origin, c.direction, kA, kB, kC), c.expected);
  }
}

TEST(Intersection, SegmentTriangleIsTwoSidedAndReportsTheSide) {
  struct Case {
    const char* name;
    float3 origin, direction;
    float expected;
    bool front;
  } cases[] = {
      {"from -z", {0.25f, 0.25f, -1}, {0, 0, 2}, 0.5f, false},
      {"from +z", {0.25f, 0.25f, 1}, {0, 0, -2}, 0.5f, true},
      {"corner hit", {0, 0, 1}, {0, 0, -1}, 1, true},
      {"outside", {1, 1, 1}, {0, 0, -1}, kNoHit, false},
      {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, kNoHit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool front = !c.front;
    EXPECT_FLOAT_EQ(SegmentTriangleIntersect(c.origin, c.direction, kA, kB, kC, &front),
                    c.expected);
    if (c.expected != kNoHit) {
      EXPECT_EQ(front, c.front);
    }
    EXPECT_FLOAT_EQ(SegmentTriangleIntersect(c.origin, c.direction, kA, kB, kC), c.expected);
  }
}

TEST(Intersection, RaySphere) {
  struct Case {
    const char* name;
    float3 origin, direction;
    float expected;
    float3 normal;
  } cases[] = {
      {"from outside", {-5, 0, 0}, {1, 0, 0}, 4, {-1, 0, 0}},
      {"longer direction", {-5, 0, 0}, {2, 0, 0}, 2, {-1, 0, 0}},
      {"from inside", {0.5f, 0, 0}, {1, 0, 0}, 0, {1, 0, 0}},
      {"on the surface", {0, -1, 0}, {0, 0, 1}, 0, {0, -1, 0}},
      {"from the centre", {0, 0, 0}, {1, 0, 0}, 0, {0, 0, 0}},
      {"sphere behind", {5, 0, 0}, {1, 0, 0}, -6, {-1, 0, 0}},
      {"miss", {-5, 2, 0}, {1, 0, 0}, kNoHit, {9, 9, 9}},
      {"zero direction outside", {-5, 0, 0}, {0, 0, 0}, kNoHit, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float3 normal(9, 9, 9);
    EXPECT_FLOAT_EQ(RaySphereIntersect(c.origin, c.direction, {0, 0, 0}, 1, &normal), c.expected);
    ExpectNear(normal, c.normal);
  }
  // Off-centre sphere: centre (10, 0, 0), radius 2, ray along +x from the origin.
  EXPECT_FLOAT_EQ(RaySphereIntersect({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, 2), 8.0f);
}

TEST(Intersection, Lines2D) {
  struct Case {
    const char* name;
    float2 p, dp, q, dq;
    bool expected;
    float s, t;
  } cases[] = {
      {"crossing midway", {0, 0}, {2, 0}, {1, -1}, {0, 2}, true, 0.5f, 0.5f},
      {"lines cross beyond q's end", {0, 0}, {2, 0}, {1, -1}, {0, 0.5f}, false, 0.5f, 2},
      {"touching at the ends", {0, 0}, {1, 0}, {1, 0}, {0, 1}, true, 1, 0},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {2, 0}, false, -7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float s = -7, t = -7;
    EXPECT_EQ(IntersectLines2D(c.p, c.dp, c.q, c.dq, s, t), c.expected);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(Intersection, LineHitReset) {
  LineHit hit;
  EXPECT_EQ(hit.distance, 0.0f);
  EXPECT_EQ(hit.words[0], 0u);
  EXPECT_EQ(hit.words[1], 0u);
  hit.Reset();
  EXPECT_EQ(hit.distance, -1e24f);
}
