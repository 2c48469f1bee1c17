#include <gtest/gtest.h>

#include <string>

#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/ValueType.h"

namespace {

class ValueTypeTest : public GlobalStateTest {};

TEST_F(ValueTypeTest, NamesSizesAndElements) {
  ClassType node("Node", nullptr, nullptr);
  const int nodeCode = VT_ENTITY_OF_CLASS + node.GetClassIndex();
  struct Case {
    int code;
    const char* name;
    int words;
    ValueElement element;
  };
  const Case cases[] = {
      {VT_VOID, "void", 0, ELEMENT_NONE},          {VT_INT, "int", 1, ELEMENT_NONE},
      {VT_FLOAT, "float", 1, ELEMENT_NONE},        {VT_BOOL, "bool", 1, ELEMENT_NONE},
      {VT_CHAR, "char", 1, ELEMENT_NONE},          {VT_INT2, "int2", 2, ELEMENT_INT},
      {VT_FLOAT2, "float2", 2, ELEMENT_FLOAT},     {VT_INT3, "int3", 3, ELEMENT_INT},
      {VT_FLOAT3, "float3", 3, ELEMENT_FLOAT},     {VT_QUATERNION, "quaternion", 4, ELEMENT_FLOAT},
      {VT_ENTITY, "entity", 1, ELEMENT_NONE},      {VT_STRING, "string", 1, ELEMENT_CHAR},
      {VT_CLASS, "class", 1, ELEMENT_NONE},        {VT_FUNCTION, "function", 1, ELEMENT_NONE},
      {VT_OPERATOR, "operator", 0, ELEMENT_NONE},  {VT_ARRAY, "array", 0, ELEMENT_NONE},
      {VT_CLASSTYPE, "classtype", 1, ELEMENT_NONE}, {VT_VREF, "vref", 1, ELEMENT_NONE},
      {VT_STRING64, "string64", 8, ELEMENT_CHAR}, {VT_STRING64_ALIAS, "string64", 8, ELEMENT_CHAR},
      {19, "Unknown", 0, ELEMENT_NONE},            {-1, "Unknown", 0, ELEMENT_NONE},
      {0xFFFF, "Unknown", 0, ELEMENT_NONE},        {nodeCode, "Node", 1, ELEMENT_NONE},
      {nodeCode + 50, "Unknown", 1, ELEMENT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(ValueTypeName(c.code), c.name);
    EXPECT_EQ(ValueTypeSize(c.code), c.words);
    EXPECT_EQ(ValueTypeElement(c.code), c.element);
  }
}

TEST_F(ValueTypeTest, FromNameFindsTableNamesThenClasses) {
  ClassType entity("Entity", nullptr, nullptr);
  ClassType node("Node", nullptr, nullptr);
  EXPECT_EQ(ValueTypeFromName("float3"), VT_FLOAT3);
  EXPECT_EQ(ValueTypeFromName("string64"), VT_STRING64);
  EXPECT_EQ(ValueTypeFromName("Node"), VT_ENTITY_OF_CLASS + 1);
  EXPECT_EQ(ValueTypeFromName("Int"), VT_VOID);  // exact case
  EXPECT_EQ(ValueTypeFromName("Vector"), VT_VOID);
  EXPECT_EQ(ValueTypeFromName(nullptr), VT_VOID);
}

TEST_F(ValueTypeTest, ValueToText) {
  struct Case {
    int code;
    Word words[4];
    const char* text;
  };
  const char* hello = "hello";
  const Case cases[] = {
      {VT_INT, {Word(-5)}, "-5"},
      {VT_ENTITY, {0x00010002}, "65538"},
      {VT_ENTITY_OF_CLASS + 3, {7}, "7"},
      {VT_FLOAT, {FloatToWord(1.5f)}, "1.500000"},
      {VT_BOOL, {7}, "1"},
      {VT_BOOL, {0}, "0"},
      {VT_CHAR, {'A'}, "A"},
      {VT_CHAR, {0}, ""},
      {VT_INT2, {1, Word(-2)}, "1,-2"},
      {VT_INT3, {1, 2, 3}, "1,2,3"},
      {VT_FLOAT2, {FloatToWord(0.5f), FloatToWord(-1.0f)}, "0.500000,-1.000000"},
      {VT_FLOAT3, {FloatToWord(1), FloatToWord(2), FloatToWord(3)}, "1.000000,2.000000,3.000000"},
      {VT_QUATERNION, {0, 0, 0, FloatToWord(1)}, "0.000000,0.000000,0.000000,1.000000"},
      {VT_STRING, {PointerToWord(hello)}, "hello"},
      {VT_STRING, {0}, ""},
      {VT_CLASS, {5}, ""},
      {VT_STRING64, {0x41414141}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = "stale";
    ValueToText(c.code, c.words, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ValueTypeTest, TextToValue) {
  struct Case {
    int code;
    const char* text;
    bool ok;
    int words;
    Word expected[4];
  };
  const Case cases[] = {
      {VT_INT, "12abc", true, 1, {12}},
      {VT_BOOL, "3", true, 1, {3}},
      {VT_ENTITY_OF_CLASS, "65538", true, 1, {65538}},
      {VT_FLOAT, "0.25", true, 1, {FloatToWord(0.25f)}},
      {VT_CHAR, "\xE9x", true, 1, {Word(-23)}},  // signed first character
      {VT_INT2, "1,2", true, 2, {1, 2}},
      {VT_INT2, "1 2", true, 2, {1, 2}},  // a blank separates too
      {VT_INT2, "1,2,3", false, 0, {}},
      {VT_INT2, "", false, 0, {}},
      {VT_INT3, "4,5)6", true, 3, {4, 5, 6}},
      {VT_FLOAT3, "1,2", false, 0, {}},
      {VT_FLOAT3, "1,2,3", true, 3, {FloatToWord(1), FloatToWord(2), FloatToWord(3)}},
      {VT_QUATERNION, "0,0,0,1", true, 4, {0, 0, 0, FloatToWord(1)}},
      {VT_QUATERNION, "0,0,0", false, 0, {}},
      {VT_VOID, "9", true, 0, {}},
      {VT_ARRAY, "9", true, 0, {}},
      {VT_STRING64, "9", true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Word value[4] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    EXPECT_EQ(TextToValue(c.code, c.text, value), c.ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value[i], i < c.words ? c.expected[i] : 0xEEEEEEEE) << i;
  }
}

TEST_F(ValueTypeTest, StringValueKeepsTheTextPointer) {
  const char* text = "abc";
  Word value = 0;
  EXPECT_TRUE(TextToValue(VT_STRING, text, &value));
  EXPECT_EQ(WordToPointer<const char>(value), text);
}

TEST_F(ValueTypeTest, ListParsersStopAtCount) {
  int ints[4] = {};
  EXPECT_EQ(ParseIntList("7 8,9\n10", 4, ints), 4);
  EXPECT_EQ(ints[3], 10);
  EXPECT_EQ(ParseIntList("7,8,9", 2, ints), 2);
  float floats[4] = {};
  EXPECT_EQ(ParseFloatList("0.5,-2", 4, floats), 2);
  EXPECT_EQ(floats[1], -2.0f);
}

}  // namespace
