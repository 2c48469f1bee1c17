#include <gtest/gtest.h>

#include "core/Random.h"
#include "core/Scalar.h"
#include "core/Types.h"

TEST(Random, FollowsTheCRuntimeSequenceFromSeedOne) {
  SeedRandom(1);
  // The first numbers of the C runtime's generator after srand(1).
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int value : expected) EXPECT_EQ(NextRandom(), value);
}

TEST(Random, SeedRestartsTheSequence) {
  SeedRandom(1234);
  int first = NextRandom();
  NextRandom();
  SeedRandom(1234);
  EXPECT_EQ(NextRandom(), first);
  EXPECT_LE(first, kRandMax);
}

TEST(Scalar, SquareRootOfNegativeIsZero) {
  EXPECT_EQ(SafeSqrt(-4.0f), 0.0f);
  EXPECT_EQ(SafeSqrt(-0.0f), 0.0f);
  EXPECT_EQ(SafeSqrt(9.0f), 3.0f);
}

TEST(Types, WordsCarryPointersAndFloatsExactly) {
  int target = 0;
  EXPECT_EQ(WordToPointer<int>(PointerToWord(&target)), &target);
  EXPECT_EQ(FloatToWord(1.0f), 0x3F800000u);
  EXPECT_EQ(WordToFloat(0xBF800000u), -1.0f);
}
