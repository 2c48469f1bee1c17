#include <gtest/gtest.h>

#include "MathExpect.h"
#include "core/math/AABB.h"

namespace {

AABB UnitBox() {
  AABB box;
  box.Set(-1, -1, -1, 1, 1, 1);
  return box;
}

}  // namespace

TEST(AABB, IntersectRaySlabs) {
  struct Case {
    const char* name;
    float3 origin, direction;
    float expected;
    float3 normal;
  } cases[] = {
      {"from -x", {-5, 0, 0}, {1, 0, 0}, 4, {-1, 0, 0}},
      {"from +x", {5, 0, 0}, {-1, 0, 0}, 4, {1, 0, 0}},
      {"from +y, long direction", {0, 5, 0}, {0, -2, 0}, 2, {0, 1, 0}},
      {"enters through -y", {-2, -3, 0}, {1, 1, 0}, 2, {0, -1, 0}},
      {"inside", {0, 0, 0}, {1, 0, 0}, 0, {-1, 0, 0}},
      {"inside, going -z", {0.5f, 0, 0}, {0, 0, -1}, 0, {0, 0, 1}},
      {"starts on a face", {-1, 0, 0}, {1, 0, 0}, 0, {-1, 0, 0}},
      {"parallel outside the slab", {-5, 3, 0}, {1, 0, 0}, -1, {}},
      {"box behind", {5, 0, 0}, {1, 0, 0}, -1, {}},
      {"passes beside", {-5, 0, 0}, {1, 1, 0}, -1, {}},
  };
  AABB box = UnitBox();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float3 normal(9, 9, 9);
    EXPECT_FLOAT_EQ(box.IntersectRay(c.origin, c.direction, &normal), c.expected);
    if (c.expected >= 0) {
      EXPECT_EQ(normal, c.normal);
    } else {
      EXPECT_EQ(normal, float3(9, 9, 9));
    }
    EXPECT_FLOAT_EQ(box.IntersectRay(c.origin, c.direction), c.expected);
  }
}

TEST(AABB, GrowContainClampAndMeasure) {
  AABB box;
  box.Set(0, 0, 0, 0, 0, 0);
  box.AddPoint({2, -1, 0});
  AABB other;
  other.Set(-1, 0, 1, 0, 3, 3);
  box.AddBox(other);
  EXPECT_EQ(box.min, float3(-1, -1, 0));
  EXPECT_EQ(box.max, float3(2, 3, 3));

  EXPECT_TRUE(box.ContainsPoint({2, 3, 0}));  // bounds included
  EXPECT_FALSE(box.ContainsPoint({2, 3, -0.001f}));
  EXPECT_EQ(box.ClampPoint({5, 1, -4}), float3(2, 1, 0));

  AABB unit = UnitBox();
  EXPECT_FLOAT_EQ(unit.DistanceToPoint({4, 5, 0}), 5.0f);  // to the corner (1, 1, 0)
  EXPECT_FLOAT_EQ(unit.DistanceToPoint({0.5f, 0, 0}), 0.0f);

  AABB sphereBox;
  sphereBox.Set(0, 0, 0, 2, 4, 4);
  float3 centre;
  float radius = 0;
  sphereBox.GetBoundingSphere(centre, &radius);
  EXPECT_EQ(centre, float3(1, 2, 2));
  EXPECT_FLOAT_EQ(radius, 3.0f);
  sphereBox.GetBoundingSphere(centre, nullptr);
}
