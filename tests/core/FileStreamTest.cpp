#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/FileSystemFixture.h"
#include "core/FileReader.h"
#include "core/FileWriter.h"

namespace {

class FileStreams : public FileSystemFixture {
 protected:
  std::string folder_ = temp.Path("");
};

}  // namespace

TEST_F(FileStreams, WriterForwardsEveryWriteAndReportsTheClose) {
  std::string path = folder_ + "out.bin";
  FileWriter writer;
  ASSERT_TRUE(writer.Open(path.c_str(), 1));
  EXPECT_EQ(writer.Printf("%s=%d\n", "a", 1), 4);
  writer.PutChar(0xE9);
  writer.WriteString("xyz");
  EXPECT_EQ(writer.Write("\0\1", 2), 2);
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(temp.Read("out.bin"), std::string("a=1\n\xE9xyz\0\1", 10));
}

TEST_F(FileStreams, ClosedWriterFails) {
  FileWriter writer;
  EXPECT_FALSE(writer.Open((folder_ + "missing/out.txt").c_str(), 0));
  EXPECT_EQ(writer.PutChar('a'), -1);
  EXPECT_EQ(writer.Write("ab", 2), 0);
  EXPECT_FALSE(writer.Flush());
  EXPECT_FALSE(writer.Close());
}

TEST_F(FileStreams, WriteWithoutAFileMarksTheWriterFailed) {
  // Callers that write first and check HasFailed afterwards must not take
  // lost output for success.
  struct Case {
    const char* what;
    void (*write)(FileWriter&);
  };
  const Case cases[] = {
      {"Printf", [](FileWriter& w) { w.Printf("%d", 1); }},
      {"PutChar", [](FileWriter& w) { w.PutChar('a'); }},
      {"WriteString", [](FileWriter& w) { w.WriteString("ab"); }},
      {"Flush", [](FileWriter& w) { w.Flush(); }},
  };
  std::string path = folder_ + "out.txt";
  for (const Case& c : cases) {
    FileWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), 0));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.HasFailed()) << c.what;
    c.write(writer);
    EXPECT_TRUE(writer.HasFailed()) << c.what;
    ASSERT_TRUE(writer.Open(path.c_str(), 0));  // a new file starts clean
    EXPECT_FALSE(writer.HasFailed()) << c.what;
  }
}

TEST_F(FileStreams, ReaderForwardsReadsInTextMode) {
  std::string path = folder_ + "in.txt";
  std::ofstream(path, std::ios::binary) << std::string("first\r\nsecond\nz\0tail\xFF", 19);
  FileReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), false));
  std::string line;
  reader.ReadLine(line);
  EXPECT_EQ(line, "first");  // CR LF read as LF
  char buffer[32];
  EXPECT_EQ(reader.ReadLineToBuffer(buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "second");
  reader.ReadZString(line);
  EXPECT_EQ(line, "z");
  reader.ReadString(line, 'l');
  EXPECT_EQ(line, "tai");
  EXPECT_EQ(reader.ReadU8(), 0xFF);
  EXPECT_EQ(reader.GetChar(), -1);
  EXPECT_TRUE(reader.Eof());
  reader.Rewind();
  EXPECT_EQ(reader.GetChar(), 'f');
  EXPECT_EQ(reader.GetPath(), path);
}

TEST_F(FileStreams, ReaderOnAMissingFileStaysClosed) {
  FileReader reader;
  EXPECT_FALSE(reader.Open((folder_ + "missing.txt").c_str(), true));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetChar(), -1);
  EXPECT_TRUE(reader.Eof());
  char buffer[4] = "abc";
  EXPECT_EQ(reader.Read(buffer, 3), 0);
  EXPECT_EQ(reader.ReadUntil(buffer, '\n'), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(FileStreams, LineIntoASmallBufferIsCutAndTheRestOfTheLineSkipped) {
  std::string path = folder_ + "long.txt";
  std::ofstream(path, std::ios::binary) << "abcdefghij\nnext\n";
  FileReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), false));
  char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(reader.ReadLineToBuffer(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(reader.ReadLineToBuffer(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "next");
}
