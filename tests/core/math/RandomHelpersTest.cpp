#include <gtest/gtest.h>

#include "core/Random.h"
#include "core/math/PowerOfTwo.h"
#include "core/math/RandomHelpers.h"

TEST(RandomHelpers, DrawFromTheProjectGenerator) {
  SeedRandom(1);  // draws 41, 18467, 6334, 26500
  EXPECT_FLOAT_EQ(RandomUnit(), 41 / 32767.0f);
  EXPECT_FLOAT_EQ(RandomScaled(10), 5.6358533f);   // 18467 x 10 / 32767
  EXPECT_FLOAT_EQ(RandomRange(-1, 1), -0.6133915f);  // -1 + 2 x 6334 / 32767
  EXPECT_FLOAT_EQ(RandomRange(5, 5), 5.0f);
}

TEST(PowerOfTwo, NextPowerOfTwo) {
  struct Case {
    uint32_t n, expected;
  } cases[] = {
      {0, 0},   {1, 1},   {2, 2},     {3, 4},     {5, 8},
      {64, 64}, {65, 128}, {1000, 1024}, {0x80000000u, 0x80000000u},
      {0x80000001u, 0},  // no 32-bit power of two is large enough
  };
  for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}
