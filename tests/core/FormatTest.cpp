#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/Format.h"

TEST(FormatTemp, AlternatesBetweenTwoBuffers) {
  const char* first = FormatTemp("%d", 1);
  const char* second = FormatTemp("%d", 2);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "1");  // still valid after one further call
  const char* third = FormatTemp("%d", 3);
  EXPECT_EQ(third, first);
  EXPECT_STREQ(first, "3");
  EXPECT_STREQ(second, "2");
}

TEST(FormatTemp, CutsLongTextsToTheBuffer) {
  std::string long_text(5000, 'x');
  EXPECT_EQ(std::string(FormatTemp("%s", long_text.c_str())), long_text.substr(0, 4095));
}

TEST(FormatString, ReturnsTheWholeText) {
  std::string long_text(70000, 'y');
  EXPECT_EQ(FormatString("<%s>", long_text.c_str()), "<" + long_text + ">");
  EXPECT_EQ(FormatString("%d-%s", 7, "a"), "7-a");
  EXPECT_EQ(FormatString("%s", ""), "");
  const char* shared = FormatStringShared("%s/%d", "x", 5);
  EXPECT_STREQ(shared, "x/5");
  // A shared result may be an argument of the next shared call.
  EXPECT_STREQ(FormatStringShared("[%s]", shared), "[x/5]");
}

TEST(FormatClamped, ReportsTheCountOrTheSizeWhenCut) {
  struct Case {
    int size;
    const char* text;
    int expectedCount;
    const char* expectedBuffer;
  };
  const Case cases[] = {
      {8, "abc", 3, "abc"},
      {8, "abcdefg", 7, "abcdefg"},   // 7 characters and the terminator fill 8
      {8, "abcdefgh", 8, "abcdefg"},  // cut: the size comes back
      {8, "", 0, ""},
      {1, "a", 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    EXPECT_EQ(FormatClamped(buffer, c.size, "%s", c.text), c.expectedCount) << c.text;
    EXPECT_STREQ(buffer, c.expectedBuffer) << c.text;
  }
}

// The float path must write what printf writes, digit for digit: saved scenes
// are compared as files. Random bit patterns cover every exponent; the fixed
// cases are the ties, the signs of zero and the values past the fast path.
TEST(AppendFixedFloat, WritesWhatPrintfWrites) {
  auto check = [](float value, int decimals) {
    std::string ours;
    AppendFixedFloat(ours, value, decimals);
    char expected[400];
    snprintf(expected, sizeof expected, "%.*f", decimals, double(value));
    ASSERT_EQ(ours, expected) << "decimals " << decimals;
  };
  const float fixed[] = {0.0f,      -0.0f,     0.5f,          1.5f,       2.5f,       -2.5f,  0.125f,   0.0000005f,
                         -0.0000004f, 1e-45f,  123456.789f,   1e18f,      1.8e19f,    3e38f,  -3e38f,   16777216.0f,
                         0.1f,      0.3f,      1.0f / 3.0f,   1e-7f,      -1e-9f,     99.9999995f};
  for (float value : fixed)
    for (int decimals = 0; decimals <= 10; ++decimals) check(value, decimals);
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    float value;
    std::memcpy(&value, &state, sizeof value);
    if (!std::isfinite(value)) continue;
    check(value, i % 10);
  }
  for (float special : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()})
    check(special, 6);
}
