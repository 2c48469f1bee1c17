#include "script/ScriptSearchPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "script/ScriptTypeSystem.h"

namespace {

class ScriptSearchPathTest : public FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    ClearScriptSearchPath();
  }
  void TearDown() override {
    ClearScriptSearchPath();
    FileSystemFixture::TearDown();
  }

  std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    for (int i = 0; i < GetScriptSearchPathCount(); ++i) folders.push_back(GetScriptSearchPath(i));
    return folders;
  }
};

TEST_F(ScriptSearchPathTest, RecursiveWalkIsDepthFirstInNameOrderAndSkipsDotFoldersAndLinks) {
  namespace fs = std::filesystem;
  temp.Write("scripts/main.script", "");
  temp.Write("scripts/Beta/deep/x.script", "");
  temp.Write("scripts/alpha/a.script", "");
  temp.Write("scripts/.svn/entries", "");
  fs::create_directories(temp.Path("scripts/gamma"));
  // A link back to the top would make the walk endless.
  fs::create_directory_symlink(temp.Path("scripts"), temp.Path("scripts/loop"));

  LogRecorder log;
  SetScriptSearchPath("scripts", true);
  EXPECT_EQ(Folders(), (std::vector<std::string>{"scripts/", "scripts/alpha/", "scripts/Beta/",
                                                  "scripts/Beta/deep/", "scripts/gamma/"}));
  FixedString resolved;
  fileSystem->ResolvePath(resolved, "scripts");
  EXPECT_TRUE(log.Contains("Script search-path set to '" + std::string(resolved.text) + "'"));
  EXPECT_EQ(GetScriptSearchPath(5), "");
  EXPECT_EQ(GetScriptSearchPath(-1), "");

  // An ending separator of either kind is kept, and no second one added.
  SetScriptSearchPath("scripts\\", true);
  ASSERT_FALSE(Folders().empty());
  EXPECT_EQ(Folders()[0], "scripts\\");
  EXPECT_EQ(Folders()[1], "scripts\\alpha/");
}

// The empty folder is the base folder: kept as it is, its sub-folders not walked.
TEST_F(ScriptSearchPathTest, NonRecursiveAndEmptyFoldersAreKeptAsGiven) {
  temp.Write("scripts/sub/a.script", "");
  SetScriptSearchPath("scripts", false);
  EXPECT_EQ(Folders(), std::vector<std::string>{"scripts"});
  SetScriptSearchPath("", true);
  EXPECT_EQ(Folders(), std::vector<std::string>{""});
  SetScriptSearchPath(nullptr, true);
  EXPECT_EQ(Folders(), std::vector<std::string>{""});
  SetScriptSearchPath("missing", true);
  EXPECT_EQ(Folders(), std::vector<std::string>{"missing/"});
}

}  // namespace
