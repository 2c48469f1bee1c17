// Damaged and long texts through the text helpers that write into caller
// buffers: nothing is written past the room each one documents, and the
// results keep their documented shape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Mutations.h"
#include "core/TextHelpers.h"

namespace {

// Every buffer is filled with this byte first, so a guard byte that has changed after a call shows
// a write outside the allowed room.
constexpr char kTextGuard = '\x5A';

// The source plus its terminator is all the room UnescapeString may use.
void CheckUnescape(const std::string& input) {
  const char* source = input.c_str();
  size_t length = std::strlen(source);
  // Eight guard bytes sit past the source length and its terminator; the checks require the result
  // to be no longer than the source.
  std::vector<char> target(length + 1 + 8, kTextGuard);
  size_t written = UnescapeString(source, target.data());
  ASSERT_LE(written, length);
  ASSERT_EQ(std::strlen(target.data()), written);
  for (size_t i = length + 1; i < target.size(); ++i) ASSERT_EQ(target[i], kTextGuard) << "byte " << i;
}

void CheckSplit(const std::string& input, const char* separators, int maxPieces, int maxLength) {
  constexpr int kPieces = 6;
  constexpr int kRoom = 40;
  // Six 40-byte buffers are enough for the largest limits used, 6 pieces of 39 characters each.
  char buffers[kPieces][kRoom];
  std::memset(buffers, kTextGuard, sizeof(buffers));
  char* pieces[kPieces];
  for (int i = 0; i < kPieces; ++i) pieces[i] = buffers[i];
  int count = SplitIntoTokens(input.c_str(), separators, pieces, maxPieces, maxLength);
  ASSERT_GE(count, 0);
  ASSERT_LE(count, std::max(maxPieces, 0));
  for (int i = 0; i < kPieces; ++i) {
    // A filled piece may use its text plus a terminator, at most maxLength + 1 bytes, and an
    // unfilled piece must stay all guard.
    size_t used = i < count ? std::strlen(buffers[i]) + 1 : 0;
    ASSERT_LE(used, size_t(std::max(maxLength, 0)) + 1);
    for (size_t at = used; at < kRoom; ++at) ASSERT_EQ(buffers[i][at], kTextGuard) << "piece " << i << " byte " << at;
  }
}

TEST(TextHelpersRobustness, DamagedTextsStayInsideTheirBuffers) {
  const std::string valid[] = {"say \\\"hi\\\"\\n\\ttab \\\\ end\\", "a,b;;c, d ,e,,f", std::string(120, 'x')};
  for (const std::string& text : valid) {
    mutation::ForEachMutation(text, [&](const std::string& input) {
      CheckUnescape(input);
      // Negative, zero and tiny limits are run alongside the largest the buffers allow, {6, 39}.
      const int limits[][2] = {{-1, 5}, {0, 5}, {1, 39}, {4, 1}, {6, 0}, {6, -3}, {6, 39}};
      for (const auto& [maxPieces, maxLength] : limits) CheckSplit(input, ",;\\ ", maxPieces, maxLength);
      CheckSplit(input, "", 6, 39);
      if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
    });
  }
}

// A negative piece length copies nothing, as a length of 0 does.
TEST(TextHelpersRobustness, NegativePieceLengthsCopyNothing) {
  char first[4] = "xxx", second[4] = "yyy";
  char* pieces[] = {first, second};
  EXPECT_EQ(SplitIntoTokens("a long piece,another long piece", ",", pieces, 2, -1), 2);
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(second, "");
}

TEST(TextHelpersRobustness, BoundedCopiesNeverPassTheirCapacity) {
  const std::string texts[] = {"", "x", std::string(100, 'y'), std::string(5000, 'z')};
  for (const std::string& text : texts) {
    for (size_t capacity : {0u, 1u, 2u, 17u, 64u}) {
      std::vector<char> buffer(capacity + 8, kTextGuard);
      // The buffer only gets a terminator at 0 when there is room; with capacity 0 both calls must
      // write nothing at all.
      if (capacity) buffer[0] = 0;
      size_t length = CopyString(buffer.data(), text.c_str(), capacity);
      size_t appended = AppendString(buffer.data(), text.c_str(), capacity);
      // Each result is at most the capacity minus one for the terminator, or 0 when there is no
      // room.
      ASSERT_LE(length, capacity ? capacity - 1 : 0);
      ASSERT_LE(appended, capacity ? capacity - 1 : 0);
      for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kTextGuard) << capacity;
      if (capacity) {
        // AppendString returns the length of the whole buffer, not just of the part it added.
        ASSERT_EQ(std::strlen(buffer.data()), appended);
      }
    }
  }
}

}  // namespace
