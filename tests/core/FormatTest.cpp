#include <gtest/gtest.h>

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
