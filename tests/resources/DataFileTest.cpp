// Raw data files: text, binary and float-grid content, saving, sizing, and the
// placeholder of a missing file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ResourceFixture.h"
#include "common/LogRecorder.h"
#include "resources/DataFile.h"

namespace {

class DataFileTest : public ResourceFixture {};

std::string Content(const DataFile* file, uint32_t bytes) {
  return file->Data() ? std::string(reinterpret_cast<const char*>(file->Data()), bytes) : "<null>";
}

TEST_F(DataFileTest, ContentByExtension) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t size;
    std::string buffer;  // size bytes, plus the NUL of a text file
  };
  const Case cases[] = {
      {"a.txt", "abc", 3, std::string("abc\0", 4)},
      {"B.TXT", "abc", 3, std::string("abc\0", 4)},
      {"c.xml", "a\r\nb", 3, std::string("a\nb\0", 4)},
      {"d.raw", std::string("a\r\n\0b", 5), 5, std::string("a\r\n\0b", 5)},
      {"e.raw", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    temp.Write(c.name, c.bytes);
    DataFile* file = GetDataFileResource(c.name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetState(), RESOURCE_LOADED);
    EXPECT_EQ(file->GetSize(), c.size);
    EXPECT_EQ(file->GetMemoryUsage(), c.size);
    EXPECT_EQ(Content(file, uint32_t(c.buffer.size())), c.buffer);
    file->Release();
  }
}

TEST_F(DataFileTest, OtherExtensionsHoldNothing) {
  temp.Write("notes.bin", "xyz");
  DataFile* file = GetDataFileResource("notes.bin");
  EXPECT_EQ(file->GetState(), RESOURCE_LOADED);
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_EQ(file->Data(), nullptr);
  file->Release();
}

TEST_F(DataFileTest, MissingFileGivesTheOneBytePlaceholder) {
  LogRecorder log;
  DataFile* file = GetDataFileResource("Gone.txt");
  EXPECT_EQ(file->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_TRUE(log.Contains("Missing resource: \"gone.txt\""));
  ASSERT_EQ(file->GetSize(), 1u);
  EXPECT_EQ(file->Data()[0], 0);
  file->Release();
}

TEST_F(DataFileTest, SavedTextHoldsExactlyTheContent) {
  temp.Write("a.txt", "abc");
  DataFile* file = GetDataFileResource("a.txt");
  EXPECT_TRUE(file->SaveAs("out.txt"));
  EXPECT_EQ(temp.Read("out.txt"), "abc");
  EXPECT_STREQ(file->GetKey(), "a.txt");
  file->Release();
}

TEST_F(DataFileTest, SaveThatCannotWriteIsLogged) {
  auto* file = new DataFile("", nullptr);
  file->SetSize(4);
  LogRecorder log;
  EXPECT_FALSE(file->SaveAs("no/such/folder/x.raw"));
  EXPECT_TRUE(log.Contains("no/such/folder/x.raw"));
  file->Release();
}

TEST_F(DataFileTest, SetSizeGivesAnUnnamedBlockOfThatSize) {
  auto* file = new DataFile("", nullptr);
  EXPECT_EQ(file->GetSize(), 0u);
  file->SetSize(16);
  ASSERT_EQ(file->GetSize(), 16u);
  ASSERT_NE(file->Data(), nullptr);
  std::memset(file->Data(), 0xAB, 16);
  EXPECT_EQ(file->GetMemoryUsage(), 16u);
  EXPECT_FALSE(file->IsRegistered());
  file->Release();
}

TEST_F(DataFileTest, ReloadReadsTheNewContent) {
  temp.Write("v.txt", "one");
  DataFile* file = GetDataFileResource("v.txt");
  temp.Write("v.txt", "three");
  TouchLater("v.txt", 10);
  EXPECT_TRUE(file->CheckReload());
  EXPECT_EQ(Content(file, file->GetSize()), "three");
  file->Release();
}

class DataFileGridTest : public DataFileTest {
 protected:
  static int64_t SourceIndex(int x, int y) { return int64_t(int(y * 225.0)) * 7201 + int(x * 225.03125); }
  static float Sample(int x, int y) { return float(y * 100 + x) + 0.25f; }

  // A sparse file of the given size holding only the sampled values.
  void WriteGrid(const std::string& name, int64_t bytes) {
    temp.Write(name, "");
    std::filesystem::resize_file(temp.Path(name), uintmax_t(bytes));
    std::fstream out(temp.Path(name), std::ios::in | std::ios::out | std::ios::binary);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if ((SourceIndex(x, y) + 1) * 4 > bytes) continue;
        float value = Sample(x, y);
        out.seekp(SourceIndex(x, y) * 4);
        out.write(reinterpret_cast<const char*>(&value), 4);
      }
  }
};

TEST_F(DataFileGridTest, FullGridIsSampled) {
  const int64_t needed = (SourceIndex(31, 31) + 1) * 4;
  ASSERT_EQ(needed, 200935804);
  WriteGrid("terrain.flt", needed);
  DataFile* file = GetDataFileResource("terrain.flt");
  ASSERT_EQ(file->GetSize(), 4104u);
  EXPECT_EQ(file->GetState(), RESOURCE_LOADED);
  int32_t header[2];
  std::memcpy(header, file->Data(), 8);
  EXPECT_EQ(header[0], 32);
  EXPECT_EQ(header[1], 32);
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float value;
      std::memcpy(&value, file->Data() + 8 + 4 * (y * 32 + x), 4);
      wrong += value != Sample(x, y);
    }
  EXPECT_EQ(wrong, 0);
  file->Release();
}

TEST_F(DataFileGridTest, ShortSourceIsRefused) {
  WriteGrid("short.flt", 4 * 7201 * 100);
  LogRecorder log;
  DataFile* file = GetDataFileResource("short.flt");
  EXPECT_EQ(file->GetState(), RESOURCE_LOAD_ERROR);
  EXPECT_EQ(file->GetSize(), 0u);
  EXPECT_TRUE(log.Contains("short.flt"));
  file->Release();
}

}  // namespace
