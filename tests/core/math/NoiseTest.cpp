#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Noise.h"

// value(k) = 1 - (h & 0x7FFFFFFF) / 2^30 with m = (k << 13) ^ k and
// h = m (m² 15731 + 789221) - 771171059 in wrapping 32-bit arithmetic.
// For k = 0: h & 0x7FFFFFFF = 1376312589, value -0.28179097.
TEST(Noise, Noise1DAtIntegersAndBetween) {
  struct Case {
    float x, expected;
  } cases[] = {
      {0, -0.28179097f},   // h' = 1376312589
      {1, -0.22637305f},   // h' = 1316808037
      {2, 0.29363290f},    // h' = 758455919
      {-1, 0.90012628f},   // h' = 107238581
      {-2, -0.70319265f},  // h' = 1828789163
      {1000, 0.95610583f}, // h' = 47131029
      {0.5f, -0.25408202f},   // halfway between value(0) and value(1)
      {0.25f, -0.26793650f},
      {-0.5f, 0.30916765f},   // halfway between value(-1) and value(0)
  };
  for (const Case& c : cases) EXPECT_NEAR(Noise1D(c.x), c.expected, 1e-6f) << c.x;
}

TEST(Noise, HugeInputsStayInRange) {
  for (float x : {3e9f, -3e9f, 1e20f, -1e30f}) {
    float value = Noise1D(x);
    EXPECT_GT(value, -1.0f) << x;
    EXPECT_LE(value, 1.0f) << x;
  }
}

TEST(Noise, PerlinSumsOctaves) {
  // Noise1D(0.25) + 0.5 Noise1D(0.5) + 0.25 Noise1D(1).
  EXPECT_NEAR(PerlinNoise1D(0.25f, 3, 0.5f), -0.45157078f, 1e-6f);
  EXPECT_FLOAT_EQ(PerlinNoise1D(0.25f, 1, 0.5f), Noise1D(0.25f));
  EXPECT_EQ(PerlinNoise1D(0.25f, 0, 0.5f), 0.0f);
  EXPECT_EQ(PerlinNoise1D(0.25f, -3, 0.5f), 0.0f);
}
