// The zip writer, read back by the engine's own archive reader: bytes, names,
// times and the read-only state survive; a failing source or target is
// reported and leaves no half-written archive in place.
#include "core/ZipWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <ctime>
#include <string>

#include "common/FileSystemFixture.h"
#include "core/ArchiveCache.h"
#include "core/ReaderStream.h"

namespace {

class ZipWriterTest : public FileSystemFixture {
 protected:
  // Bytes that do not compress: more than one read chunk of them.
  static std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
      state = state * 1664525u + 1013904223u;
      c = char(state >> 24);
    }
    return bytes;
  }
  // The member's bytes as the file system reads it (binary).
  std::string ReadMember(const std::string& archive, const std::string& member) {
    return ReadAll(fileSystem->OpenRead((archive + "/" + member).c_str(), READ_BINARY));
  }
};

TEST_F(ZipWriterTest, WhatItWritesTheFileSystemReadsBack) {
  const std::string big = Noise((1u << 20) * 3 + 17);
  const std::string text(200000, 'a');
  temp.Write("src/empty.txt", "");
  temp.Write("src/Scenes/Level.scene", "a\r\nb\n");
  temp.Write("src/big.bin", big);
  temp.Write("src/text.txt", text);

  ZipWriter* zip = CreateZip("out/data.vrk");
  ASSERT_EQ(zip, nullptr);  // the folder does not exist
  temp.Write("out/keep", "");
  zip = CreateZip("out/data.vrk");
  ASSERT_NE(zip, nullptr);
  EXPECT_TRUE(ZipAdd(zip, "game/empty.txt", "src/empty.txt"));
  EXPECT_TRUE(ZipAdd(zip, "game\\Scenes/Level.scene", "src/scenes/level.scene"));  // found without case
  EXPECT_TRUE(ZipAdd(zip, "game/big.bin", temp.Path("src/big.bin").c_str()));
  EXPECT_TRUE(ZipAdd(zip, "game/text.txt", "src/text.txt"));
  EXPECT_FALSE(ZipAdd(zip, "game/missing.txt", "src/missing.txt"));
  EXPECT_FALSE(ZipAdd(zip, "game/Scenes", "src/Scenes"));  // a folder is no file
  ASSERT_TRUE(CloseZip(zip));

  EXPECT_EQ(ReadMember("out/data.vrk", "game/empty.txt"), "");
  EXPECT_EQ(ReadMember("out/data.vrk", "GAME/scenes/level.scene"), "a\r\nb\n");
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("out/data.vrk/game/Scenes/Level.scene", 0)), "a\nb\n");
  EXPECT_EQ(ReadMember("out/data.vrk", "game/big.bin"), big);
  EXPECT_EQ(ReadMember("out/data.vrk", "game/text.txt"), text);
  EXPECT_FALSE(fileSystem->Exists("out/data.vrk/game/missing.txt"));
  // Repetitive text is deflated; the archive holds it in far fewer bytes.
  struct stat st;
  ASSERT_EQ(stat(temp.Path("out/data.vrk").c_str(), &st), 0);
  EXPECT_LT(size_t(st.st_size), big.size() + text.size() / 10);
}

TEST_F(ZipWriterTest, MembersKeepTheirFilesTimeAndReadOnlyState) {
  temp.Write("a.txt", "x");
  temp.Write("locked.txt", "y");
  const time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("a.txt").c_str(), times, 0), 0);
  ASSERT_EQ(chmod(temp.Path("locked.txt").c_str(), 0444), 0);
  ZipWriter* zip = CreateZip("t.zip");
  ASSERT_NE(zip, nullptr);
  ASSERT_TRUE(ZipAdd(zip, "a.txt", "a.txt"));
  ASSERT_TRUE(ZipAdd(zip, "locked.txt", "locked.txt"));
  ASSERT_TRUE(CloseZip(zip));

  ZipArchive* archive = ArchiveCache::Get(temp.Path("t.zip").c_str());
  ASSERT_NE(archive, nullptr);
  EXPECT_FALSE(archive->Find("a.txt")->readOnly);
  EXPECT_TRUE(archive->Find("locked.txt")->readOnly);

  unzFile unzip = unzOpen64(temp.Path("t.zip").c_str());
  ASSERT_NE(unzip, nullptr);
  ASSERT_EQ(unzLocateFile(unzip, "a.txt", 0), UNZ_OK);
  unz_file_info64 info;
  ASSERT_EQ(unzGetCurrentFileInfo64(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  tm local{};
  localtime_r(&when, &local);
  EXPECT_EQ(info.tmu_date.tm_year, uInt(local.tm_year + 1900));
  EXPECT_EQ(info.tmu_date.tm_mon, uInt(local.tm_mon));
  EXPECT_EQ(info.tmu_date.tm_mday, uInt(local.tm_mday));
  EXPECT_EQ(info.tmu_date.tm_hour, uInt(local.tm_hour));
  EXPECT_EQ(info.tmu_date.tm_min, uInt(local.tm_min));
  EXPECT_EQ(info.compression_method, uLong(Z_DEFLATED));
  // The extended time stamp carries the UTC seconds.
  unsigned char extra[64] = {};
  ASSERT_EQ(unzGetCurrentFileInfo64(unzip, &info, nullptr, 0, extra, sizeof extra, nullptr, 0), UNZ_OK);
  ASSERT_EQ(info.size_file_extra, 9u);
  EXPECT_EQ(extra[0], 0x55);
  EXPECT_EQ(extra[1], 0x54);
  uint32_t seconds = extra[5] | extra[6] << 8 | extra[7] << 16 | uint32_t(extra[8]) << 24;
  EXPECT_EQ(seconds, uint32_t(when));
  unzClose(unzip);
}

TEST_F(ZipWriterTest, AnArchiveReplacesAnOlderFileOnlyWhenItIsClosed) {
  temp.Write("a.txt", "new");
  temp.Write("pack.zip", "old");
  ZipWriter* zip = CreateZip("pack.zip");
  ASSERT_NE(zip, nullptr);
  ASSERT_TRUE(ZipAdd(zip, "a.txt", "a.txt"));
  EXPECT_EQ(temp.Read("pack.zip"), "old");
  ASSERT_TRUE(CloseZip(zip));
  EXPECT_EQ(ReadMember("pack.zip", "a.txt"), "new");
  EXPECT_FALSE(CloseZip(nullptr));
  EXPECT_FALSE(ZipAdd(nullptr, "a.txt", "a.txt"));
  // No temporary file is left beside it.
  ReaderStream* folder = fileSystem->OpenDiskStream(temp.Path("").c_str());
  EXPECT_EQ(folder->ScanEntries(), 2);
  delete folder;
}

}  // namespace
