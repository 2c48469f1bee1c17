// Conversions and string functions of the built-in function library: their
// edge cases, texts stored in the string pool, and indexes or lengths outside
// the text that never read beside it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/IdObject.h"
#include "core/IdRegistry.h"
#include "core/StringPool.h"
#include "script/LibraryFixture.h"

namespace {

class ScriptFunctionsTextTest : public LibraryTest {
 protected:
  // A string result: in the pool, and its text.
  static std::string Pooled(const char* text) {
    EXPECT_TRUE(StringPoolContains(text));
    return text ? text : "(null)";
  }
};

TEST_F(ScriptFunctionsTextTest, NumbersToAndFromText) {
  EXPECT_EQ(Call("ftoi", -1.7f), -1);
  EXPECT_EQ(Call("ftoi", 2.9f), 2);
  EXPECT_EQ(Call("ftoi", std::nanf("")), INT_MIN);
  EXPECT_EQ(Call<float>("itof", -7), -7.0f);
  EXPECT_EQ(Call<float>("itof", 16777217), 16777216.0f);

  struct AtoiCase {
    const char* text;
    int32 expected;
  };
  const AtoiCase atoiCases[] = {
      {"42", 42}, {"  -17xyz", -17}, {"abc", 0}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const AtoiCase& c : atoiCases) EXPECT_EQ(Call("atoi", c.text), c.expected) << c.text;
  EXPECT_EQ(Call<float>("atof", "2.5e1"), 25.0f);
  EXPECT_EQ(Call<float>("atof", "x"), 0.0f);

  EXPECT_EQ(Pooled(Call<const char*>("itoa", -2147483647 - 1)), "-2147483648");
  EXPECT_EQ(Pooled(Call<const char*>("ftoa", 1.5f)), "1.500000");
  EXPECT_EQ(Pooled(Call<const char*>("ftoa", -3e38f)).size(), 47u);  // every digit of %f fits
  EXPECT_EQ(Pooled(Call<const char*>("vtoa", float3(1, -2.25f, 0))), "(1.000000,-2.250000,0.000000)");
}

TEST_F(ScriptFunctionsTextTest, VectorTextReadsBackToSixDecimals) {
  const float3 values[] = {{1.5f, -2.25f, 1000.125f}, {0.1234567f, -98765.4f, 0}, {-0.000001f, 3, 1e6f}};
  for (const float3& v : values) {
    float3 back = Call<float3>("atov", Call<const char*>("vtoa", v));
    EXPECT_NEAR(back.x, v.x, 1e-6f * std::max(1.0f, std::fabs(v.x)));
    EXPECT_NEAR(back.y, v.y, 1e-6f * std::max(1.0f, std::fabs(v.y)));
    EXPECT_NEAR(back.z, v.z, 1e-6f * std::max(1.0f, std::fabs(v.z)));
  }
  struct AtovCase {
    const char* text;
    float3 expected;
  };
  const AtovCase cases[] = {
      {"[4,5,6]", {4, 5, 6}},  // the first character is skipped, whatever it is
      {"(7,8)", {7, 8, 0}},    // missing parts are 0
      {"(9", {9, 0, 0}},
      {"(", {0, 0, 0}},
      {"", {0, 0, 0}},  // nothing to skip: never read past the end
  };
  for (const AtovCase& c : cases) EXPECT_EQ(Call<float3>("atov", c.text), c.expected) << c.text;

  EXPECT_EQ(Call<float3>("v2tov3", float2(1, 2)), float3(1, 2, 0));
  EXPECT_EQ(Call<float2>("v3tov2", float3(1, 2, 3)), float2(1, 2));
}

TEST_F(ScriptFunctionsTextTest, EntityIdsAsIdPaths) {
  EXPECT_EQ(Pooled(Call<const char*>("ptoa", MakeObjectId(0, 12))), "12");
  EXPECT_EQ(Pooled(Call<const char*>("ptoa", MakeObjectId(0, 12, 1))), "12-1");
  EXPECT_EQ(Pooled(Call<const char*>("ptoa", ObjectId(0))), "0");
}

TEST_F(ScriptFunctionsTextTest, StringFunctions) {
  EXPECT_EQ(Call("strlen", "hello"), 5);
  EXPECT_EQ(Call("strlen", ""), 0);
  EXPECT_EQ(Call("strstr", "abc", "c"), 2);
  EXPECT_EQ(Call("strstr", "abc", "d"), -1);
  EXPECT_EQ(Call("strstr", "abcabc", "bc"), 1);
  EXPECT_EQ(Call("strstr", "abc", ""), 0);
  EXPECT_EQ(Call("getchr", "abc", 1), 'b');
  EXPECT_EQ(Call("getchr", "\xE9", 0), -23);  // sign-extended byte
  EXPECT_EQ(Pooled(Call<const char*>("str", 0x141)), "A");  // the low byte
  EXPECT_EQ(Pooled(Call<const char*>("str", 0)), "");
  EXPECT_EQ(Pooled(Call<const char*>("substr", "abcdef", 2, 3)), "cde");
  EXPECT_EQ(Pooled(Call<const char*>("substr", "abcdef", 0, 6)), "abcdef");
}

TEST_F(ScriptFunctionsTextTest, IndexesAndLengthsOutsideTheTextNeverReadBesideIt) {
  // Other bytes follow the text's terminator: reading past it would show them.
  char buffer[32];
  std::memset(buffer, 'X', sizeof(buffer));
  std::memcpy(buffer, "abc", 4);
  const char* text = buffer;
  const int32 outside[] = {3, 4, 8, -1, INT_MIN, INT_MAX};
  for (int32 index : outside) EXPECT_EQ(Call("getchr", text, index), 0) << index;

  struct SubstrCase {
    int32 start;
    int32 length;
    const char* expected;
  };
  const SubstrCase cases[] = {
      {1, 100, "bc"},  {1, INT_MAX, "bc"}, {3, 1, ""},       {4, 1, ""},  {5, 2, ""},  {INT_MAX, 5, ""},
      {-1, 2, ""},     {INT_MIN, 5, ""},   {0, 0, ""},       {0, -3, ""}, {2, 1, "c"},
  };
  for (const SubstrCase& c : cases)
    EXPECT_EQ(Pooled(Call<const char*>("substr", text, c.start, c.length)), c.expected)
        << c.start << ", " << c.length;
}

TEST_F(ScriptFunctionsTextTest, ATextFromThePoolIsCutAndStoredAgainSafely) {
  // substr of a pooled text whose result lands over the source's own bytes.
  ResetStringPool();
  const char* source = StringPoolStore("0123456789");
  EXPECT_EQ(Pooled(Call<const char*>("substr", source, 4, 3)), "456");
  EXPECT_STREQ(source, "0123456789");
  // A null text word reads as the empty text.
  EXPECT_EQ(Call("strlen", static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(Call("strstr", static_cast<const char*>(nullptr), "a"), -1);
  EXPECT_EQ(Pooled(Call<const char*>("substr", static_cast<const char*>(nullptr), 0, 5)), "");
}

}  // namespace
