#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Ellipse.h"

TEST(Ellipse, SolveCylinderContact) {
  // Expected values for the general cases come from a fine search over the
  // ellipse's angle; the axis cases are worked by hand.
  struct Case {
    const char* name;
    float a, b, x, y;
    float distance;
    float2 closest;
  } cases[] = {
      {"circle", 2, 2, 3, 4, 3, {1.2f, 1.6f}},
      {"outside", 2, 1, 3, 2, 1.9640493f, {1.7254113f, 0.5057064f}},
      {"outside, mirrored", 2, 1, -3, -2, 1.9640493f, {-1.7254113f, -0.5057064f}},
      {"inside", 2, 1, 1, 0.5f, 0.3496057f, {1.1107270f, 0.8316077f}},
      {"inside, tall ellipse", 1, 3, 0.5f, 0.2f, 0.4976446f, {0.9975063f, 0.2117336f}},
      {"on the ellipse", 2, 1, 0, 1, 0, {0, 1}},
      // On an axis: the near end of the axis, or for a point near the centre
      // on the long axis the nearest of two points off it:
      // |(2 cos t, sin t) - (0.5, 0)|² = 3 cos² t - 2 cos t + 1.25 is least at
      // cos t = 1/3: (2/3, sqrt(8/9)) at distance sqrt(11/12).
      {"on the long axis, outside", 3, 2, 5, 0, 2, {3, 0}},
      {"on the short axis, outside", 3, 2, 0, 5, 3, {0, 2}},
      {"on the long axis, inside", 2, 1, 0.5f, 0, 0.9574271f, {0.6666667f, 0.9428090f}},
      {"on the long y axis, inside", 1, 2, 0, -0.5f, 0.9574271f, {0.9428090f, -0.6666667f}},
      {"centre", 2, 1, 0, 0, 1, {0, 1}},
      // Degenerate ellipses are the segments they flatten to.
      {"no width", 0, 2, 1, 3, 1.4142135f, {0, 2}},
      {"no height", 2, 0, 1, 3, 3, {1, 0}},
      {"a point", 0, 0, 3, 4, 5, {0, 0}},
      {"needle", 2, 1e-5f, 1, 1, 1, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float2 closest(99, 99);
    EXPECT_NEAR(SolveCylinderContact(c.a, c.b, c.x, c.y, closest), c.distance, 1e-5f);
    EXPECT_NEAR(closest.x, c.closest.x, 1e-5f);
    EXPECT_NEAR(closest.y, c.closest.y, 1e-5f);
  }
}
