#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <climits>
#include <string>

#include "common/FileSystemFixture.h"
#include "core/ReaderStream.h"
#include "core/Scrambler.h"

namespace {

class ArchiveStreamTest : public FileSystemFixture {};

}  // namespace

TEST_F(ArchiveStreamTest, FindsMembersWithoutCaseAndConvertsLineEndsInText) {
  WriteZip("pack.zip", {{"Scenes/Level.scene", "a\r\nb\r"}, {"data/blob.bin", std::string("\0\r\n\x01", 4)}});
  struct Case {
    const char* path;
    int flags;
    std::string read;
  } cases[] = {
      {"pack.zip/Scenes/Level.scene", 0, "a\nb\r"},
      {"pack.zip/scenes/LEVEL.SCENE", 0, "a\nb\r"},
      {"pack.zip/SCENES\\level.scene", 0, "a\nb\r"},
      {"pack.zip/scenes/level.scene", READ_BINARY, "a\r\nb\r"},
      {"pack.zip/DATA/BLOB.BIN", READ_BINARY, std::string("\0\r\n\x01", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(fileSystem->OpenRead(c.path, c.flags)), c.read) << c.path;
  EXPECT_EQ(fileSystem->OpenRead("pack.zip/scenes/missing.scene", 0), nullptr);
  EXPECT_EQ(fileSystem->OpenRead("absent.zip/scenes/level.scene", 0), nullptr);
  temp.Write("broken.zip", "not an archive");
  EXPECT_EQ(fileSystem->OpenRead("broken.zip/x", 0), nullptr);

  ReaderStream* reader = fileSystem->OpenRead("pack.zip/scenes/level.scene", 0);
  EXPECT_EQ(reader->GetMode(), STREAM_MODE_UNSET);
  EXPECT_EQ(reader->GetSize(), 4);
  EXPECT_EQ(reader->GetChar(), 'a');
  EXPECT_EQ(reader->GetChar(), '\n');
  EXPECT_EQ(reader->GetChar(), 'b');
  reader->UngetChar();
  reader->UngetChar();
  reader->UngetChar();
  reader->UngetChar();  // already at the start: stays there
  EXPECT_EQ(reader->GetChar(), 'a');
  delete reader;
}

TEST_F(ArchiveStreamTest, BasePathInsideAnArchiveServesRelativePaths) {
  WriteZip("game/data.vrk", {{"scenes/a.scene", "member"}, {"config.txt", "cfg"}});
  temp.Write("user/save.txt", "saved");
  fileSystem->SetBasePath(temp.Path("game/data.vrk/").c_str());
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("scenes/a.scene", 0)), "member");
  EXPECT_TRUE(fileSystem->Exists("config.txt"));
  EXPECT_FALSE(fileSystem->Exists("other.txt"));
  // Saves are no members: user:// and absolute paths still reach the disk.
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("user://save.txt", 0)), "saved");
  EXPECT_EQ(ReadAll(fileSystem->OpenRead(temp.Path("user/save.txt").c_str(), 0)), "saved");

  // With the path taken as given, the disk file relative to the working folder.
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  temp.Write("scenes/a.scene", "disk");
  ASSERT_EQ(chdir(temp.Path("").c_str()), 0);
  std::string asGiven = ReadAll(fileSystem->OpenRead("scenes/a.scene", READ_PATH_AS_GIVEN));
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(asGiven, "disk");

  // The archive stays in memory once loaded.
  ASSERT_EQ(unlink(temp.Path("game/data.vrk").c_str()), 0);
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("config.txt", 0)), "cfg");
}

TEST_F(ArchiveStreamTest, MemberAttributesAndDescrambling) {
  std::string plain = "secret\r\ntext";
  Scrambler scrambler;
  std::string stored;
  for (char c : plain) stored.push_back(char(scrambler.Scramble(uint8_t(c))));
  WriteZip("attr.zip", {{"plain.txt", "p"}, {"hidden.dat", stored}});
  // Members with DOS attributes: read-only, and a folder.
  zipFile zip = zipOpen(temp.Path("attr.zip").c_str(), APPEND_STATUS_ADDINZIP);
  ASSERT_NE(zip, nullptr);
  zip_fileinfo readOnly{};
  readOnly.external_fa = 0x01;
  zipOpenNewFileInZip(zip, "locked.txt", &readOnly, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
  zipWriteInFileInZip(zip, "l", 1);
  zipCloseFileInZip(zip);
  zip_fileinfo folder{};
  folder.external_fa = 0x10;
  zipOpenNewFileInZip(zip, "Sub/", &folder, nullptr, 0, nullptr, 0, nullptr, 0, 0);
  zipCloseFileInZip(zip);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  EXPECT_EQ(fileSystem->GetAttributes("attr.zip/plain.txt"), 0);
  EXPECT_EQ(fileSystem->GetAttributes("attr.zip/LOCKED.TXT"), FILE_READ_ONLY);
  EXPECT_EQ(fileSystem->GetAttributes("attr.zip/sub"), FILE_DIRECTORY);
  EXPECT_EQ(fileSystem->GetAttributes("attr.zip/none"), FILE_MISSING);
  EXPECT_EQ(fileSystem->GetAttributes("nothing.zip/plain.txt"), FILE_MISSING);

  EXPECT_EQ(ReadAll(fileSystem->OpenRead("attr.zip/hidden.dat", READ_DESCRAMBLE | READ_BINARY)), plain);
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("attr.zip/hidden.dat", READ_DESCRAMBLE)), "secret\ntext");
}
