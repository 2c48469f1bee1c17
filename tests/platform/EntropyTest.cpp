#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "platform/Entropy.h"

// Random bytes: two reads differ, and over a few reads every byte position
// takes more than one value (a position left as it was, or filled with a
// constant, would not). A chance failure needs one position to repeat in
// eight reads: 2^-56.
TEST(Entropy, EveryBytePositionVariesFromReadToRead) {
  constexpr int kReads = 8;
  constexpr size_t kSize = 4096;  // more than one read of some sources delivers
  std::vector<std::array<unsigned char, kSize>> reads(kReads);
  for (auto& bytes : reads) {
    bytes.fill(0xA5);
    ASSERT_TRUE(platform::ReadRandomBytes(bytes.data(), bytes.size()));
  }
  EXPECT_NE(reads[0], reads[1]);
  for (size_t position = 0; position < kSize; ++position) {
    std::set<unsigned char> values;
    for (const auto& bytes : reads) values.insert(bytes[position]);
    ASSERT_GT(values.size(), 1u) << "byte " << position;
  }
}

TEST(Entropy, AnEmptyReadSucceedsAndTouchesNothing) {
  unsigned char byte = 0x5A;
  EXPECT_TRUE(platform::ReadRandomBytes(&byte, 0));
  EXPECT_EQ(byte, 0x5A);
}
