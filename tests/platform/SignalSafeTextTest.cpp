#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/SignalSafeText.h"

using platform::SignalSafeText;

TEST(SignalSafeText, NumbersFormatLikeThePrintfFormsTheyReplace) {
  struct Case {
    void (*append)(SignalSafeText&);
    const char* text;
  };
  const Case cases[] = {
      {[](SignalSafeText& t) { t.AppendHex(0, 1, false); }, "0"},
      {[](SignalSafeText& t) { t.AppendHex(0x10, 1, false); }, "10"},
      {[](SignalSafeText& t) { t.AppendHex(0xABCDEF, 8, true); }, "00ABCDEF"},
      {[](SignalSafeText& t) { t.AppendHex(0xabcdef, 8, false); }, "00abcdef"},
      {[](SignalSafeText& t) { t.AppendHex(0x55D4A3B2C123, 8, true); }, "55D4A3B2C123"},  // never cut
      {[](SignalSafeText& t) { t.AppendHex(UINT64_MAX, 1, false); }, "ffffffffffffffff"},
      {[](SignalSafeText& t) { t.AppendDecimal(0); }, "0"},
      {[](SignalSafeText& t) { t.AppendDecimal(-42); }, "-42"},
      {[](SignalSafeText& t) { t.AppendDecimal(INT64_MIN); }, "-9223372036854775808"},
      {[](SignalSafeText& t) { t.AppendDecimal(INT64_MAX); }, "9223372036854775807"},
  };
  for (const Case& c : cases) {
    char storage[64];
    SignalSafeText text(storage, sizeof storage);
    c.append(text);
    EXPECT_STREQ(text.Text(), c.text);
    EXPECT_EQ(text.Length(), std::string(c.text).size());
  }
}

TEST(SignalSafeText, FullBufferDropsTheRestAndStaysTerminated) {
  char storage[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  SignalSafeText text(storage, sizeof storage);
  EXPECT_STREQ(text.Text(), "");  // nothing appended yet: the garbage is not the text
  text.Append("abcd");
  EXPECT_FALSE(text.Overflowed());
  text.Append("efghij");
  EXPECT_TRUE(text.Overflowed());
  EXPECT_STREQ(text.Text(), "abcdefg");
  text.AppendDecimal(5);
  EXPECT_STREQ(text.Text(), "abcdefg");
  text.Clear();
  EXPECT_FALSE(text.Overflowed());
  text.Append("ok");
  EXPECT_STREQ(text.Text(), "ok");
}

TEST(SignalSafeText, BaseNameIsWhatFollowsTheLastSlash) {
  EXPECT_STREQ(platform::SignalSafeBaseName("/usr/lib/libc.so.6"), "libc.so.6");
  EXPECT_STREQ(platform::SignalSafeBaseName("app_tests"), "app_tests");
  EXPECT_STREQ(platform::SignalSafeBaseName("folder/"), "");
}
