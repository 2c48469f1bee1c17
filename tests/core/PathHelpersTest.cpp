#include <gtest/gtest.h>

#include <string>

#include "core/PathHelpers.h"

TEST(PathHelpers, SplitPathPrefersSlashAndTakesTheLastDot) {
  struct Case {
    const char* path;
    const char* folder;
    const char* title;
    const char* extension;
  } cases[] = {
      {"C:\\dir/sub\\file.tar.gz", "C:\\dir/", "sub\\file.tar", "gz"},
      {"C:\\dir\\file.png", "C:\\dir\\", "file", "png"},
      {"res://textures/wall", "res://textures/", "wall", ""},
      {"file.txt", "", "file", "txt"},
      {"a.b/c", "a.b/", "c", ""},  // a dot in a folder name starts no extension
      {"v1.2\\level.map", "v1.2\\", "level", "map"},
      {"dir/", "dir/", "", ""},
      {".hidden", "", "", "hidden"},
  };
  for (const Case& c : cases) {
    std::string folder = "old", title = "old", extension = "old";
    SplitPath(c.path, folder, title, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(title, c.title) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(GetFolder(c.path), c.folder);
    EXPECT_EQ(GetFileTitle(c.path), c.title);
    EXPECT_EQ(GetFileExtension(c.path), c.extension);
  }
  std::string folder = "kept", title = "kept", extension = "kept";
  SplitPath("", folder, title, extension);
  EXPECT_EQ(folder + title + extension, "keptkeptkept");
}

TEST(PathHelpers, ExtensionAndFileNamePointers) {
  const char* path = "dir\\sub/x.tar.gz";
  const char* name = path;
  const char* ext = path;
  FindFileNameAndExtension(path, &name, &ext);
  EXPECT_STREQ(name, "x.tar.gz");
  EXPECT_STREQ(ext, ".gz");

  FindFileNameAndExtension("plain", &name, &ext);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(ext, nullptr);

  const char* untouched = "u";
  FindFileNameAndExtension("", &untouched, &untouched);
  EXPECT_STREQ(untouched, "u");

  EXPECT_STREQ(FindExtension("a/b.c.d"), ".d");
  EXPECT_STREQ(FindExtension("a/b"), "");
  EXPECT_STREQ(FindExtension("maps.v2/level"), "");  // the dot is in a folder name
  FindFileNameAndExtension("maps.v2\\level", &name, &ext);
  EXPECT_STREQ(name, "level");
  EXPECT_EQ(ext, nullptr);
}

TEST(PathHelpers, ChangeExtensionAndPrefix) {
  EXPECT_EQ(ChangeExtension("res://a/b.png", "dds"), "res://a/b.dds");
  EXPECT_EQ(ChangeExtension("b", "dds"), "b.dds");

  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"dir\\x.png", "dir/A_x.png"},
      {"a/b\\c/x.png", "a/b/c/A_x.png"},
      {"x.png", "A_x.png"},
      {"dir/", "dir/A_"},
  };
  for (const Case& c : cases) EXPECT_EQ(InsertFileNamePrefix(c.path), c.expected) << c.path;
}

TEST(PathHelpers, RelativePathsAreNormalisedAndNeverClimbOrStartAtTheRoot) {
  struct Case {
    const char* path;
    bool accepted;
    const char* normalised;
  } cases[] = {
      {"", true, ""},
      {"game/", true, "game/"},
      {"game/level.scene", true, "game/level.scene"},
      {"./game//sub/./x.txt", true, "game/sub/x.txt"},
      {"game\\sub\\", true, "game/sub/"},
      {".", true, ""},
      {"game/.", true, "game/"},
      {"..", false, ""},
      {"../x/", false, ""},
      {"game/../../x", false, ""},
      {"game/..", false, ""},
      {"a..b/c", true, "a..b/c"},
      {"/abs/x", false, ""},
      {"\\abs", false, ""},
      {"c:/x", false, ""},
      {"res://x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "junk";
    EXPECT_EQ(NormalizeRelativePath(c.path, out), c.accepted);
    EXPECT_EQ(out, c.normalised);
  }
}
