#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/FileSystemFixture.h"
#include "core/EmbeddedFiles.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"

namespace {

class FileSystemPaths : public FileSystemFixture {};
class FileSystemDisk : public FileSystemFixture {};

std::string Resolve(const FileSystem& fileSystem, const char* path) {
  FixedString out;
  return fileSystem.ResolvePath(out, path).text;
}

std::string Parent(const char* path) {
  FixedString out;
  return FileSystem::ParentPath(out, path).text;
}

}  // namespace

TEST_F(FileSystemPaths, ResolvesUserBuiltInAbsoluteAndRelativePaths) {
  fileSystem->SetBasePath("/game");
  fileSystem->SetUserPath("/home/u/.local/share/");
  struct Case {
    const char* path;
    const char* resolved;
  } cases[] = {
      {"user://save/a.txt", "/home/u/.local/share/save/a.txt"},
      {"res://arial_8.png", "res://arial_8.png"},
      {"http://host/x", "http://host/x"},
      {"C:/data/x.png", "C:/data/x.png"},
      {"C:\\data\\x.png", "C:\\data\\x.png"},  // ':' anywhere: kept as it is
      {"a:b", "a:b"},
      {"/etc/config.txt", "/etc/config.txt"},
      {"scenes/a.scene", "/game/scenes/a.scene"},
      {"scenes\\a.scene", "/game/scenes/a.scene"},
      {"", "/game/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(*fileSystem, c.path), c.resolved) << c.path;

  std::string longName(300, 'n');
  std::string resolved = Resolve(*fileSystem, longName.c_str());
  EXPECT_EQ(resolved.size(), 259u);
  EXPECT_EQ(resolved, ("/game/" + longName).substr(0, 259));
}

TEST_F(FileSystemPaths, BasePathIsNormalisedAndStripped) {
  fileSystem->SetBasePath("C:\\game");
  EXPECT_STREQ(fileSystem->GetBasePath(), "C:/game/");
  fileSystem->SetBasePath("C:/game/");
  EXPECT_STREQ(fileSystem->GetBasePath(), "C:/game/");
  EXPECT_TRUE(fileSystem->IsUnderBasePath("C:/game/a.txt"));
  EXPECT_FALSE(fileSystem->IsUnderBasePath("c:/game/a.txt")) << "case-sensitive";
  EXPECT_STREQ(fileSystem->StripBasePath("C:/game/scenes/a.scene"), "scenes/a.scene");
  EXPECT_STREQ(fileSystem->StripBasePath("D:/other/a.scene"), "D:/other/a.scene");
  fileSystem->SetBasePath("");
  EXPECT_STREQ(fileSystem->GetBasePath(), "");
  EXPECT_TRUE(fileSystem->IsUnderBasePath("anything"));
}

TEST_F(FileSystemPaths, ParentPathAndArchiveSplit) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {{"a/b/c", "a/b/"}, {"a/b/c/", "a/b/"}, {"file.txt", ""}, {"/top", "/"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(Parent(c.path), c.parent) << c.path;

  FixedString archive, member;
  ASSERT_TRUE(FileSystem::SplitArchivePath("C:/game/data.vrk/scenes/a.scene", archive, member));
  EXPECT_STREQ(archive.text, "C:/game/data.vrk");
  EXPECT_STREQ(member.text, "scenes/a.scene");
  ASSERT_TRUE(FileSystem::SplitArchivePath("x/pack.vrk/in.zip/y", archive, member));
  EXPECT_STREQ(archive.text, "x/pack.vrk") << "the first archive in the path";
  EXPECT_FALSE(FileSystem::SplitArchivePath("x/data.vrk", archive, member));
}

TEST_F(FileSystemPaths, BuiltInFilesAreKnownByNameAndId) {
  const int ids[] = {183, 178, 200, 201, 195, 196, 194, 187, 189, 188, 191, 190, 202, 210, 213, 214, 215,
                     240, 241, 242, 243, 244, 245, 246, 247, 248};
  auto files = GetEmbeddedFiles();
  ASSERT_EQ(files.size(), std::size(ids));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].id, ids[i]);
    EXPECT_EQ(FileSystem::FindEmbeddedId(files[i].name), ids[i]);
  }
  EXPECT_EQ(FileSystem::FindEmbeddedId("op_copy.psh"), 188);
  EXPECT_EQ(FileSystem::FindEmbeddedId("shadowvolumedirectional.vsh_raw"), 200);
  EXPECT_EQ(FileSystem::FindEmbeddedId("nothing.fx"), 0);

  EXPECT_EQ(fileSystem->GetAttributes("res://arial_8.png"), FILE_READ_ONLY);
  EXPECT_EQ(fileSystem->GetAttributes("res://nothing.png"), FILE_MISSING);
  EXPECT_EQ(fileSystem->GetAttributes("http://anything"), FILE_READ_ONLY);
  EXPECT_FALSE(fileSystem->Exists(""));
  EXPECT_FALSE(fileSystem->Exists(nullptr));

  ReaderStream* png = fileSystem->OpenRead("res://icon_atlas.png", READ_BINARY);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->GetMode(), STREAM_MODE_BINARY);
  EXPECT_GT(png->GetSize(), 8);
  EXPECT_EQ(png->ReadU32(), 0x474E5089u) << "a PNG signature";
  delete png;
  EXPECT_EQ(fileSystem->OpenRead("res://nothing.png", READ_BINARY), nullptr);

  // Pictures and raw data are kept apart, and the kind asked for is read from
  // the extension as written: ".PNG" asks for raw data.
  struct Case {
    const char* path;
    bool opens;
  } cases[] = {
      {"res://arial_8.png", true},
      {"res://ARIAL_8.png", true},
      {"res://arial_8.PNG", false},
      {"res://arial_8.dat", true},
      {"res://Arial_8.DAT", true},
  };
  for (const Case& c : cases) {
    ReaderStream* file = fileSystem->OpenRead(c.path, READ_BINARY);
    EXPECT_EQ(file != nullptr, c.opens) << c.path;
    delete file;
  }
}

TEST_F(FileSystemDisk, OpensFilesWhoseNameDiffersInCase) {
  temp.Write("Data/Scenes/Level.Scene", "hello");
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("data/scenes/level.scene", 0)), "hello");
  EXPECT_EQ(ReadAll(fileSystem->OpenRead(temp.Path("DATA/scenes/LEVEL.scene").c_str(), READ_PATH_AS_GIVEN)), "hello");
  EXPECT_TRUE(fileSystem->Exists("DATA/SCENES/level.scene"));
  EXPECT_EQ(fileSystem->GetAttributes("data/scenes"), FILE_DIRECTORY);
  EXPECT_EQ(fileSystem->OpenRead("data/scenes/other.scene", 0), nullptr);
  EXPECT_EQ(fileSystem->OpenRead("data/scenes", 0), nullptr) << "a folder does not open for reading";
}

TEST_F(FileSystemDisk, ReportsAttributesAndChangesReadOnly) {
  temp.Write("file.txt", "x");
  EXPECT_EQ(fileSystem->GetAttributes("file.txt"), 0);
  fileSystem->SetReadOnly("file.txt", FILE_READ_ONLY, FILE_READ_ONLY);
  EXPECT_EQ(fileSystem->GetAttributes("file.txt"), FILE_READ_ONLY);
  fileSystem->SetReadOnly("file.txt", FILE_DIRECTORY, 0);  // mask without the bit: no change
  EXPECT_EQ(fileSystem->GetAttributes("file.txt"), FILE_READ_ONLY);
  fileSystem->SetReadOnly("file.txt", FILE_READ_ONLY, 0);
  EXPECT_EQ(fileSystem->GetAttributes("file.txt"), 0);
  fileSystem->SetReadOnly("missing.txt", FILE_READ_ONLY, FILE_READ_ONLY);
  EXPECT_EQ(fileSystem->GetAttributes("missing.txt"), FILE_MISSING);
  EXPECT_EQ(fileSystem->GetAttributes(temp.Path("").c_str()), FILE_DIRECTORY);
}

TEST_F(FileSystemDisk, FileTimesCountHundredNanosecondsSince1601) {
  temp.Write("dated.txt", "x");
  // 2000-01-01 00:00:00.5 UTC.
  timespec times[2] = {{946684800, 500000000}, {946684800, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("dated.txt").c_str(), times, 0), 0);
  EXPECT_EQ(fileSystem->GetFileTime("dated.txt"), 125911584005000000ull);
  EXPECT_EQ(fileSystem->GetFileTime("DATED.TXT"), 125911584005000000ull);
  EXPECT_EQ(fileSystem->GetFileTime("missing.txt"), 0u);
}

TEST_F(FileSystemDisk, CreatesCopiesAndDeletesFolders) {
  EXPECT_TRUE(fileSystem->CreateDirectories("a/b/c/file.txt"));
  EXPECT_EQ(fileSystem->GetAttributes("a/b/c"), FILE_DIRECTORY);
  EXPECT_FALSE(fileSystem->Exists("a/b/c/file.txt")) << "only the folders";
  EXPECT_TRUE(fileSystem->CreateDirectory("a/b/c"));
  temp.Write("blocker", "a file");
  EXPECT_FALSE(fileSystem->CreateDirectories("blocker/x/y.txt"));

  temp.Write("tree/one.txt", "1");
  temp.Write("tree/sub/two.txt", "2");
  ASSERT_TRUE(fileSystem->Copy("tree", "copy/"));
  EXPECT_EQ(temp.Read("copy/one.txt"), "1");
  EXPECT_EQ(temp.Read("copy/sub/two.txt"), "2");
  ASSERT_TRUE(fileSystem->Copy("tree/one.txt", "copy/sub/"));
  EXPECT_EQ(temp.Read("copy/sub/one.txt"), "1");
  EXPECT_TRUE(fileSystem->CopyWithPath("tree/sub/two.txt", "deep/er/two.txt"));
  EXPECT_EQ(temp.Read("deep/er/two.txt"), "2");
  EXPECT_FALSE(fileSystem->Copy("missing", "copy2/"));

  // A folder with one file that cannot be copied: the copy reports it.
  ASSERT_EQ(symlink(temp.Path("nowhere").c_str(), temp.Path("tree/broken.txt").c_str()), 0);
  EXPECT_FALSE(fileSystem->Copy("tree", "copy3/"));
  EXPECT_EQ(temp.Read("copy3/sub/two.txt"), "2") << "the other files are still copied";

  // Deleting follows no link: what a link points to survives.
  temp.Write("outside/keep.txt", "k");
  ASSERT_EQ(symlink(temp.Path("outside").c_str(), temp.Path("tree/link").c_str()), 0);
  EXPECT_FALSE(fileSystem->DeleteDirectory("tree", false)) << "not empty";
  EXPECT_TRUE(fileSystem->DeleteDirectory("tree", true));
  EXPECT_FALSE(fileSystem->Exists("tree"));
  EXPECT_EQ(temp.Read("outside/keep.txt"), "k");

  EXPECT_TRUE(fileSystem->DeleteFile("copy/one.txt"));
  EXPECT_FALSE(fileSystem->DeleteFile("copy/one.txt"));
  EXPECT_FALSE(fileSystem->DeleteFile("copy")) << "a folder is not a file";
}

TEST_F(FileSystemDisk, CopyNeverFeedsOnItself) {
  // A file copied onto itself, under any spelling, stays whole.
  temp.Write("same.txt", "keep");
  EXPECT_FALSE(fileSystem->Copy("same.txt", "same.txt"));
  EXPECT_FALSE(fileSystem->Copy("same.txt", "SAME.TXT"));
  EXPECT_EQ(temp.Read("same.txt"), "keep");

  // A folder copied into itself copies what it held, not the copy again.
  temp.Write("tree/one.txt", "1");
  temp.Write("tree/sub/two.txt", "2");
  EXPECT_TRUE(fileSystem->Copy("tree", "tree/sub/copy/"));
  EXPECT_EQ(temp.Read("tree/sub/copy/one.txt"), "1");
  EXPECT_EQ(temp.Read("tree/sub/copy/sub/two.txt"), "2");
  EXPECT_FALSE(fileSystem->Exists("tree/sub/copy/sub/copy"));

  // A link back to a folder being copied is not followed round and round.
  ASSERT_EQ(symlink(temp.Path("tree").c_str(), temp.Path("tree/sub/loop").c_str()), 0);
  EXPECT_TRUE(fileSystem->Copy("tree/sub", "out/"));
  EXPECT_EQ(temp.Read("out/two.txt"), "2");
  EXPECT_EQ(temp.Read("out/loop/one.txt"), "1") << "a link to another folder is copied through";
  EXPECT_FALSE(fileSystem->Exists("out/loop/sub"));
}

TEST_F(FileSystemDisk, WalksFoldersThroughDiskStreams) {
  temp.Write("walk/b.txt", "");
  temp.Write("walk/A/inner.txt", "");
  ReaderStream* folder = fileSystem->OpenDiskStream("walk");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->IsDirectory());
  ASSERT_EQ(folder->ScanEntries(), 2);
  ReaderStream* first = folder->OpenEntry(0);
  ReaderStream* second = folder->OpenEntry(1);
  EXPECT_EQ(folder->OpenEntry(2), nullptr);
  EXPECT_EQ(folder->OpenEntry(-1), nullptr);
  EXPECT_EQ(first->GetPath(), "walk/A");
  EXPECT_TRUE(first->IsDirectory());
  EXPECT_EQ(first->ScanEntries(), 1) << "an entry lists like its folder";
  EXPECT_EQ(second->GetPath(), "walk/b.txt");
  EXPECT_FALSE(second->IsDirectory());
  ReaderStream* parent = first->OpenParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetPath(), "walk/");
  EXPECT_EQ(parent->ScanEntries(), 2);
  EXPECT_EQ(folder->OpenParent(), nullptr) << "a relative top folder names no parent";
  delete parent;
  delete second;
  delete first;
  delete folder;

  ReaderStream* file = fileSystem->OpenDiskStream("walk/b.txt");
  EXPECT_FALSE(file->IsDirectory());
  EXPECT_EQ(file->ScanEntries(), 0);
  delete file;
}

// A whole text read gives what a text-mode stream of the file reads: CR LF as
// LF, any other CR kept.
TEST_F(FileSystemDisk, ReadsWholeTextAsATextStreamReadsIt) {
  const std::string contents[] = {"",      "a\r\nb\r\n", "a\rb",          "line\r", "\r\r\n\n\r",
                                  "x\n\ry", std::string("a\r\n\0\rb", 6), std::string(9000, '\r') + "\n"};
  for (const std::string& content : contents) {
    temp.Write("Text/Source.txt", content);
    ReaderStream* stream = fileSystem->OpenRead("text/source.txt", 0);
    ASSERT_NE(stream, nullptr);
    std::string streamed = ReadAll(stream);
    std::string text = "old";
    ASSERT_TRUE(fileSystem->ReadWholeText("text/source.txt", text));  // any case, as the stream
    EXPECT_EQ(text, streamed) << "content of " << content.size() << " bytes";
  }
  std::string text = "old";
  EXPECT_FALSE(fileSystem->ReadWholeText("text/other.txt", text));
  EXPECT_TRUE(text.empty());
}

TEST_F(FileSystemDisk, ReadsWholeFilesOnDiskAndThroughStreams) {
  temp.Write("Cache/Code.bin", std::string("a\r\n\0b", 5));
  timespec times[2] = {{946684800, 500000000}, {946684800, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("Cache/Code.bin").c_str(), times, 0), 0);
  std::string bytes;
  uint64_t writeTime = 0;
  ASSERT_TRUE(fileSystem->ReadWholeFile("cache/code.bin", bytes, &writeTime));  // below the base path, any case
  EXPECT_EQ(bytes, std::string("a\r\n\0b", 5));
  EXPECT_EQ(writeTime, 125911584005000000ull);
  EXPECT_FALSE(fileSystem->ReadWholeFile("cache/other.bin", bytes, &writeTime));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(fileSystem->ReadWholeFile("cache", bytes)) << "a folder is not a file";

  // A built-in file comes through its stream, whole, and has no disk time.
  ReaderStream* png = fileSystem->OpenRead("res://icon_atlas.png", READ_BINARY);
  ASSERT_NE(png, nullptr);
  std::string streamed = ReadAll(png);
  ASSERT_TRUE(fileSystem->ReadWholeFile("res://icon_atlas.png", bytes, &writeTime));
  EXPECT_TRUE(bytes == streamed);
  EXPECT_EQ(writeTime, 0u);
}
