// Files and folders of the built-in function library in a temporary folder:
// existence, delete, copy, folder creation, the current folder listing, and
// the desktop folder as the desktop session names it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "platform/UserFolders.h"
#include "script/LibraryFixture.h"

namespace {

class ScriptFunctionsFilesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
  }
  void TearDown() override {
    delete fileSystem;
    LibraryTest::TearDown();
  }

  static std::string Text(const char* text) { return text ? text : "<null>"; }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

// Sets an environment variable for one scope and restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(ScriptFunctionsFilesTest, ExistenceDeleteCopyAndFolderCreation) {
  temp.Write("a.txt", "alpha");
  EXPECT_TRUE(Call<bool>("DoesFileExist", "a.txt"));
  EXPECT_TRUE(Call<bool>("DoesFileExist", "A.TXT"));  // names match without regard to case
  EXPECT_FALSE(Call<bool>("DoesFileExist", "b.txt"));
  EXPECT_FALSE(Call<bool>("DoesFileExist", ""));

  Call<void>("CopyFile", "a.txt", "b.txt");
  EXPECT_EQ(temp.Read("b.txt"), "alpha");
  Call<void>("CopyFile", "missing.txt", "c.txt");
  EXPECT_FALSE(Call<bool>("DoesFileExist", "c.txt"));

  Call<void>("DeleteFile", "a.txt");
  EXPECT_FALSE(Call<bool>("DoesFileExist", "a.txt"));
  Call<void>("DeleteFile", "a.txt");  // already gone

  Call<void>("CreateFolder", "saves");
  EXPECT_EQ(fileSystem->GetAttributes("saves") & FILE_DIRECTORY, FILE_DIRECTORY);
  Call<void>("CopyFile", "b.txt", "saves/b.txt");
  EXPECT_EQ(temp.Read("saves/b.txt"), "alpha");
}

TEST_F(ScriptFunctionsFilesTest, FolderListingsMatchWithoutCaseAndAreSorted) {
  temp.Write("levels/beta.SCENE", "");
  temp.Write("levels/Alpha.scene", "");
  temp.Write("levels/gamma.Scene", "");
  temp.Write("levels/notes.txt", "");
  temp.Write("levels/sub.scene/inside.scene", "");  // a folder that matches too

  EXPECT_EQ(Call("FindFilesInFolder", "levels/*.sCeNe"), 1);
  ASSERT_EQ(Call("GetNumFilesInFolder", 0), 4);
  const char* expected[] = {"Alpha.scene", "beta.SCENE", "gamma.Scene", "sub.scene"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(Call<const char*>("GetFileInFolder", 0, i)), expected[i]) << i;

  // Entries out of range are the empty text.
  EXPECT_EQ(Text(Call<const char*>("GetFileInFolder", 0, 4)), "");
  EXPECT_EQ(Text(Call<const char*>("GetFileInFolder", 0, -1)), "");

  // A search without matches makes an empty list; a missing folder none.
  EXPECT_EQ(Call("FindFilesInFolder", "levels/*.dds"), 1);
  EXPECT_EQ(Call("GetNumFilesInFolder", 0), 0);
  EXPECT_EQ(Call("FindFilesInFolder", "nowhere/*.scene"), 0);
  EXPECT_EQ(Call("GetNumFilesInFolder", 0), 0);
  EXPECT_EQ(Text(Call<const char*>("GetFileInFolder", 0, 0)), "");
}

TEST_F(ScriptFunctionsFilesTest, AFolderNamedInAnotherCaseIsStillListed) {
  temp.Write("Data/one.txt", "");
  EXPECT_EQ(Call("FindFilesInFolder", "data/*"), 1);
  ASSERT_EQ(Call("GetNumFilesInFolder", 0), 1);
  EXPECT_EQ(Text(Call<const char*>("GetFileInFolder", 0, 0)), "one.txt");
}

TEST_F(ScriptFunctionsFilesTest, TheDesktopFolderIsTheSessionsOwnWithItsCaseKept) {
  temp.Write("home/.config/user-dirs.dirs",
             "# written by the session\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  std::string home = temp.Path("home");
  ScopedEnvironment homeVariable("HOME", home.c_str());
  ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(Text(Call<const char*>("GetDesktopFolder")), home + "/Schreibtisch/");

  // Without a user-dirs file: Desktop in the home folder.
  std::string other = temp.Path("other");
  ScopedEnvironment otherHome("HOME", other.c_str());
  EXPECT_EQ(Text(Call<const char*>("GetDesktopFolder")), other + "/Desktop/");
}

TEST(UserDirsParsing, TheLastValidDesktopLineWins) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/h/Desktop"},
      {"XDG_DESKTOP_DIR=\"/srv/Shared Desk/\"\n", "/srv/Shared Desk"},
      {"  XDG_DESKTOP_DIR=\"$HOME/A\"\r\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "/h/B"},
      {"#XDG_DESKTOP_DIR=\"$HOME/A\"\n", ""},
      {"XDG_DESKTOP_DIR=$HOME/unquoted\n", ""},
      {"XDG_DESKTOP_DIR=\"relative\"\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Down\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ParseDesktopFolder(c.text, "/h"), c.expected) << c.text;
}

TEST_F(ScriptFunctionsFilesTest, TheUserNameIsTheLoginName) {
  passwd* own = getpwuid(geteuid());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Text(Call<const char*>("GetUserName")), own->pw_name);
}

}  // namespace
