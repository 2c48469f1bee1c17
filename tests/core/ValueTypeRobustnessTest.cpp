// Damaged value texts through every value type and the number-list parsers:
// no write past a value's words or a list's items, item counts in range, and
// a parsed value prints back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/NumberParsers.h"
#include "core/ValueType.h"

namespace {

constexpr Word kValueGuard = 0xA5A5A5A5u;

void CheckValueText(int code, const std::string& input) {
  Word words[24];
  std::fill(std::begin(words), std::end(words), kValueGuard);
  bool parsed = TextToValue(code, input.c_str(), words);
  for (int i = ValueTypeSize(code); i < int(std::size(words)); ++i) ASSERT_EQ(words[i], kValueGuard) << "word " << i;
  // Strings and arrays hold a pointer, which only a string text sets.
  if (parsed && code != VT_STRING && code != VT_ARRAY) {
    std::string text;
    ValueToText(code, words, text);
  }
}

template <typename T, typename Parse>
void CheckList(const std::string& input, Parse parse) {
  for (int count = -1; count <= 6; ++count) {
    T items[8];
    std::fill(std::begin(items), std::end(items), T(7));
    int found = parse(input.c_str(), count, items);
    int stored = count < 0 ? 0 : std::min(count, 4);
    ASSERT_GE(found, 0);
    ASSERT_LE(found, stored);
    for (int i = stored; i < 8; ++i) ASSERT_EQ(items[i], T(7)) << "item " << i << " of " << count;
  }
}

const char* const kValidValueTexts[] = {"12", "-1.5e3", "1 2", "1,2,3", "0.5 -0.5, 0.25)\n1e38", "(3, 4)",
                                   "99999999999,-99999999999", "0x10 .5 -.5e-40"};

TEST(ValueTypeRobustness, DamagedTextsStayInsideTheValue) {
  LogRecorder log;
  const int codes[] = {VT_VOID,   VT_INT,        VT_FLOAT,  VT_BOOL,  VT_CHAR,   VT_INT2,
                       VT_FLOAT2, VT_INT3,       VT_FLOAT3, VT_QUATERNION, VT_ENTITY, VT_STRING,
                       VT_CLASS,  VT_FUNCTION,   VT_ARRAY,  VT_STRING64,   VT_STRING64_ALIAS, VT_ENTITY_OF_CLASS + 3,
                       -1,        VT_COUNT + 5};
  for (const char* valid : kValidValueTexts) {
    mutation::ForEachMutation(
        valid,
        [&](const std::string& input) {
          for (int code : codes) {
            CheckValueText(code, input);
            if (HasFatalFailure()) FAIL() << ValueTypeName(code) << ": " << testing::PrintToString(input);
          }
          CheckList<int>(input, ParseIntList);
          CheckList<float>(input, ParseFloatList);
          if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
        },
        100);
  }
}

// Pieces longer than the parsers' buffers are cut, not copied whole.
TEST(ValueTypeRobustness, LongPiecesAreCut) {
  const std::string digits(5000, '7');
  const std::string texts[] = {digits, digits + "," + digits, "1," + std::string(3000, ' ') + "2",
                               std::string(5000, ',')};
  for (const std::string& text : texts) {
    int ints[4];
    float floats[4];
    EXPECT_LE(ParseInts(text.c_str(), ",", ints, 4), 4);
    EXPECT_LE(ParseFloats(text.c_str(), ", ", floats, 4, 1023), 4);
    CheckList<int>(text, ParseIntList);
    CheckList<float>(text, ParseFloatList);
  }
}

}  // namespace
