#include <gtest/gtest.h>

#include <memory>

#include "common/LogRecorder.h"
#include "common/PropertyHolder.h"
#include "core/PropertyFactory.h"
#include "core/ScalarProperty.h"

namespace {

using ScalarPropertyText = PropertyHolderFixture;

TEST_F(ScalarPropertyText, ObjectValuesBothWays) {
  struct Case {
    int type;
    const char* text;
    Word stored;
    const char* printed;
  };
  const Case cases[] = {
      {PT_INT, "42", 42, "42"},
      {PT_INT, "-7", Word(-7), "-7"},
      {PT_INT, " 12abc", 12, "12"},
      {PT_INT, "abc", 0, "0"},
      {PT_ENUM, "2", 2, "2"},
      {PT_BITFIELD, "5", 5, "5"},
      {PT_BOOL, "1", 1, "1"},
      {PT_BOOL, "0", 0, "0"},
      {PT_BOOL, "256", 256, "0"},  // only the low byte counts
      {PT_BOOL, "257", 257, "1"},
      {PT_COLOR, "FF8000", 0xFF8000, "FF8000"},
      {PT_COLOR, "ff8000", 0xFF8000, "FF8000"},
      {PT_COLOR, "80ff8000", 0x80FF8000, "80FF8000"},  // alpha: eight digits
      {PT_COLOR, "1234", 0x1234, "001234"},
      {PT_COLOR, "0", 0, "000000"},
      {PT_COLOR, "0x1a2b3c", 0x1A2B3C, "1A2B3C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<Property> property(CreateProperty(c.type));
    ASSERT_TRUE(property);
    EXPECT_EQ(property->SetFromText(&holder, c.text), int(sizeof(Word)));
    EXPECT_EQ(holder.Get<Word>(*property), c.stored);
    EXPECT_EQ(holder.AsText(*property), c.printed);
  }
}

TEST_F(ScalarPropertyText, RawValuesBothWays) {
  struct Case {
    int type;
    Word raw;
    const char* text;
  };
  const Case cases[] = {
      {PT_INT, Word(-1), "-1"},       {PT_BOOL, 256, "256"},  // a raw bool prints in full
      {PT_COLOR, 0xFF000000, "FF000000"}, {PT_COLOR, 0xABC, "000ABC"},
      {PT_ENUM, 3, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<Property> property(CreateProperty(c.type));
    std::string text;
    property->ValueToText(&c.raw, text);
    EXPECT_EQ(text, c.text);
    Word back = 0xDEAD;
    property->TextToValue(c.text, &back);
    EXPECT_EQ(back, c.raw);
  }
}

TEST_F(ScalarPropertyText, ColourTextWithoutHexDigitsChangesNothing) {
  LogRecorder log;
  ColorProperty colour;
  holder.Put(colour, Word(0x123456));
  for (const char* text : {"zz", "", static_cast<const char*>(nullptr)}) {
    colour.SetFromText(&holder, text);
    Word raw = 7;
    colour.TextToValue(text, &raw);
    EXPECT_EQ(raw, 7u);
  }
  EXPECT_EQ(holder.writes, 0);
  EXPECT_EQ(holder.Get<Word>(colour), 0x123456u);
  EXPECT_EQ(log.Lines().size(), 6u);
  EXPECT_TRUE(log.Contains("\"zz\" is not a hexadecimal colour"));
}

TEST_F(ScalarPropertyText, DefaultTestComparesTheStoredWord) {
  IntProperty count;
  holder.Put(count, Word(5));
  EXPECT_FALSE(count.IsAtDefault(&holder));  // no default stored
  Word five = 5;
  count.SetDefaultValue(&five);
  EXPECT_TRUE(count.HasDefault());
  EXPECT_TRUE(count.IsAtDefault(&holder));
  holder.Put(count, Word(6));
  EXPECT_FALSE(count.IsAtDefault(&holder));
}

TEST_F(ScalarPropertyText, EnumerationsAndBitFieldsNameTheirItemsFromTheHint) {
  EnumProperty source;
  source.Init("source", "BACKBUFFER,RESULT,TEMP", {}, {});
  ASSERT_EQ(source.GetItemCount(), 3);
  EXPECT_STREQ(source.GetItemName(0), "BACKBUFFER");
  EXPECT_STREQ(source.GetItemName(2), "TEMP");
  EXPECT_EQ(source.GetItemName(3), nullptr);

  EnumProperty spacenum;
  spacenum.Init("spacenum", "enum:COLLISION,AREA", {}, {});
  ASSERT_EQ(spacenum.GetItemCount(), 2);
  EXPECT_STREQ(spacenum.GetItemName(0), "COLLISION");

  BitfieldProperty clickflags;
  clickflags.Init("clickflags", "bitfield:unfold,enabledrag", {}, {});
  ASSERT_EQ(clickflags.GetItemCount(), 2);
  EXPECT_STREQ(clickflags.GetItemName(0), "unfold");
  EXPECT_STREQ(clickflags.GetItemName(1), "enabledrag");

  BitfieldProperty pathflags;
  pathflags.Init("pathflags", "active,loop,,spline", {}, {});
  ASSERT_EQ(pathflags.GetItemCount(), 4);
  EXPECT_STREQ(pathflags.GetItemName(2), "");

  EnumProperty bare;
  bare.Init("mode", "", {}, {});
  EXPECT_EQ(bare.GetItemCount(), 0);
}

}  // namespace
