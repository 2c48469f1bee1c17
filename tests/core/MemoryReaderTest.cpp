#include <gtest/gtest.h>

#include <string>

#include "core/MemoryReader.h"

TEST(MemoryReader, StringReaderGivesSignedCharactersAndStepsBack) {
  StringReader reader("ab\xE9");
  EXPECT_EQ(reader.GetChar(), 'a');
  EXPECT_EQ(reader.GetChar(), 'b');
  reader.UngetChar();
  EXPECT_EQ(reader.GetChar(), 'b');
  EXPECT_EQ(reader.GetChar(), -23);
  EXPECT_EQ(reader.GetChar(), -1);
  EXPECT_TRUE(reader.Eof());
  reader.UngetChar();  // the end is no character: this gives back the last byte
  EXPECT_EQ(reader.GetChar(), -23);
  EXPECT_EQ(reader.GetChar(), -1);
}

TEST(MemoryReader, GivesUnsignedBytesAndLittleEndianWords) {
  const unsigned char bytes[] = {0xFF, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  MemoryReader reader(bytes, sizeof(bytes));
  EXPECT_EQ(reader.ReadU8(), 255);
  EXPECT_EQ(reader.ReadU16(), 0x1234);
  EXPECT_EQ(reader.ReadU32(), 0x12345678u);
  EXPECT_EQ(reader.GetChar(), -1);
}

TEST(MemoryReader, PositionsStayInsideTheData) {
  const char text[] = "hello";
  MemoryReader reader(text, 5);
  reader.UngetChar();  // at the start: stays there
  EXPECT_EQ(reader.Tell(), 0);
  char buffer[16] = {};
  EXPECT_EQ(reader.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer), "hel");
  EXPECT_EQ(reader.Read(buffer, 16), 2);
  EXPECT_EQ(reader.Read(buffer, 16), 0);
  reader.Seek(100);
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.GetChar(), -1);
  reader.Seek(-4);
  EXPECT_EQ(reader.GetChar(), 'h');
  EXPECT_EQ(reader.GetSize(), 5);
}

TEST(MemoryReader, ReadUntilAndReadLineConsumeTheDelimiter) {
  StringReader reader("first\nsecond");
  char buffer[16];
  EXPECT_EQ(reader.ReadUntil(buffer, '\n'), 5);
  EXPECT_STREQ(buffer, "first");
  std::string line;
  reader.ReadLine(line);
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(reader.Eof());
}
