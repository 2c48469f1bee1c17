#include <gtest/gtest.h>

#include <cmath>

#include "common/PropertyHolder.h"
#include "core/FloatProperty.h"

namespace {

constexpr float kLargest = 3.4028235e38f;

TEST(FloatPropertyHint, RangeStepAndDisplayFormat) {
  struct Case {
    const char* hint;
    float min, max, step;
    const char* format;
  };
  const Case cases[] = {
      {"", -kLargest, kLargest, 0.000001f, "%f"},
      {"0.0,10.0", 0.0f, 10.0f, 0.000001f, "%f"},
      {"0,1,,0.001", 0.0f, 1.0f, 0.001f, "%0.3f"},  // empty third item keeps its default
      {"0,1,,0.5", 0.0f, 1.0f, 0.5f, "%0.1f"},
      {"0,1,,0.01", 0.0f, 1.0f, 0.01f, "%0.2f"},
      {"0,1,,0.00001", 0.0f, 1.0f, 0.00001f, "%0.5f"},
      {"0,1,,0.000001", 0.0f, 1.0f, 0.000001f, "%f"},
      {"0,100,,10", 0.0f, 100.0f, 10.0f, "%0.1f"},  // at least one decimal
      {"-5,-1", -5.0f, -1.0f, 0.000001f, "%f"},
      {",5", -kLargest, 5.0f, 0.000001f, "%f"},
      {"]0,1]", 0.000001f, 1.0f, 0.000001f, "%f"},  // only ']' before min excludes
      {"]0,10,,0.5", 0.5f, 10.0f, 0.5f, "%0.1f"},
      {"0,1[,,0.01", 0.0f, 0.99f, 0.01f, "%0.2f"},
      {"[0,1", 0.0f, 1.0f, 0.000001f, "%f"},
      {"0,1,,1e39", 0.0f, 1.0f, INFINITY, "%0.1f"},  // a step beyond float range: one decimal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    FloatHint hint = ParseFloatHint(c.hint);
    EXPECT_FLOAT_EQ(hint.min, c.min);
    EXPECT_FLOAT_EQ(hint.max, c.max);
    EXPECT_FLOAT_EQ(hint.step, c.step);
    EXPECT_STREQ(hint.format, c.format);
  }
}

using FloatPropertyText = PropertyHolderFixture;

TEST_F(FloatPropertyText, PrintsWithTheHintsDecimals) {
  struct Case {
    const char* hint;
    const char* text;
    float stored;
    const char* printed;
  };
  const Case cases[] = {
      {"", "1.5", 1.5f, "1.500000"},
      {"", "-0.25", -0.25f, "-0.250000"},
      {"", "abc", 0.0f, "0.000000"},
      {"0,1,,0.001", "0.12345", 0.12345f, "0.123"},
      {"0,10", "2", 2.0f, "2.000000"},
      {"0,1,,0.5", "0.25", 0.25f, "0.2"},  // printf rounds to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FloatProperty property;
    property.Init("value", c.hint, {}, {});
    EXPECT_EQ(property.SetFromText(&holder, c.text), int(sizeof(Word)));
    EXPECT_EQ(holder.Get<float>(property), c.stored);
    EXPECT_EQ(holder.AsText(property), c.printed);

    std::string raw;
    Word stored = FloatToWord(c.stored);
    property.ValueToText(&stored, raw);
    EXPECT_EQ(raw, c.printed);
    Word back = FloatToWord(99.0f);
    property.TextToValue(c.text, &back);
    EXPECT_EQ(WordToFloat(back), c.stored);
  }
}

TEST_F(FloatPropertyText, ComparesAsFloats) {
  FloatProperty property;
  Word zero = FloatToWord(0.0f), negativeZero = FloatToWord(-0.0f), one = FloatToWord(1.0f);
  EXPECT_FALSE(property.ValuesDiffer(&zero, &negativeZero));
  EXPECT_TRUE(property.ValuesDiffer(&zero, &one));
  property.SetDefault(0.0f);
  holder.Put(property, -0.0f);
  EXPECT_TRUE(property.IsAtDefault(&holder));
}

}  // namespace
