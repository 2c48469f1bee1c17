#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "common/TempFolder.h"
#include "platform/ZenityDialog.h"

using platform::DialogKind;
using platform::DialogRequest;

namespace {

DialogRequest Request(DialogKind kind, const std::string& title, const std::string& start,
                      std::vector<platform::FileFilter> filters = {}) {
  DialogRequest request;
  request.kind = kind;
  request.title = title;
  request.initialPath = start;
  request.filters = std::move(filters);
  return request;
}

}  // namespace

TEST(ZenityDialog, PatternsMatchWithoutRegardToCase) {
  EXPECT_EQ(platform::CaseInsensitivePattern("*.scene"), "*.[sS][cC][eE][nN][eE]");
  EXPECT_EQ(platform::CaseInsensitivePattern("*.*"), "*.*");
  EXPECT_EQ(platform::CaseInsensitivePattern("Map_2.BMP"), "[mM][aA][pP]_2.[bB][mM][pP]");
}

TEST(ZenityDialog, ArgumentVectors) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* name;
    DialogRequest request;
    Arguments arguments;
  };
  const Case cases[] = {
      {"open",
       Request(DialogKind::FileOpen, "Open", "/home/me/levels"),
       {"zenity", "--file-selection", "--title=Open", "--filename=/home/me/levels/"}},
      {"save",
       Request(DialogKind::FileSave, "Save as", "/home/me/levels/"),
       {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save as",
        "--filename=/home/me/levels/"}},
      {"folder",
       Request(DialogKind::Folder, "Pick a folder", "", {{"Scenes", {"*.scene"}}}),
       {"zenity", "--file-selection", "--directory", "--title=Pick a folder"}},
      {"filters",
       Request(DialogKind::FileOpen, "", "", {{"Scenes", {"*.scene", "*.branch"}}, {"All files", {"*.*"}}}),
       {"zenity", "--file-selection", "--file-filter=Scenes | *.[sS][cC][eE][nN][eE] *.[bB][rR][aA][nN][cC][hH]",
        "--file-filter=All files | *.*"}},
      {"shell characters stay whole",
       Request(DialogKind::FileOpen, "It's \"$(rm -rf ~)\"; `x` | y", "/tmp/a b;c&d'e"),
       {"zenity", "--file-selection", "--title=It's \"$(rm -rf ~)\"; `x` | y", "--filename=/tmp/a b;c&d'e/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ZenityArguments(c.request), c.arguments) << c.name;
}

namespace {

// Puts a folder holding a stand-in "zenity" (or none) first on PATH.
class StandInZenity : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
  }
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  void Install(const std::string& script) {
    folder.Write("bin/zenity", "#!/bin/sh\n" + script);
    chmod(folder.Path("bin/zenity").c_str(), 0755);
    setenv("PATH", (folder.Path("bin") + ":" + savedPath).c_str(), 1);
  }
  void InstallNone() {
    folder.Write("bin/other", "");
    setenv("PATH", folder.Path("bin").c_str(), 1);
  }

  TempFolder folder;
  std::string savedPath;
};

}  // namespace

TEST_F(StandInZenity, ThePrintedPathComesBackWhole) {
  // The stand-in also writes its arguments one a line, to show none was split.
  Install("for a in \"$@\"; do echo \"$a\"; done > \"" + folder.Path("arguments") +
          "\"\nprintf '%s\\n' '/home/me/my level; $1.scene'\n");
  int waits = 0;
  platform::DialogAnswer answer = platform::RunZenityDialog(
      Request(DialogKind::FileSave, "Save as", "/tmp/a b", {{"Scenes", {"*.scene"}}}), [&] { ++waits; });
  EXPECT_EQ(answer.button, 0);
  EXPECT_EQ(answer.path, "/home/me/my level; $1.scene");
  EXPECT_EQ(answer.error, "");
  EXPECT_EQ(folder.Read("arguments"),
            "--file-selection\n--save\n--confirm-overwrite\n--title=Save as\n--filename=/tmp/a b/\n"
            "--file-filter=Scenes | *.[sS][cC][eE][nN][eE]\n");
}

// zenity answers 1 for a cancel and for a window it could not open; its error
// stream tells them apart. Other failures are a cancel that says why.
TEST_F(StandInZenity, ExitStatusAndErrorStreamDecideBetweenCancelAndFailure) {
  const struct {
    const char* name;
    const char* script;
    const char* error;
  } cases[] = {
      {"cancel", "exit 1\n", ""},
      {"cancel with warnings", "echo 'Gtk-Message: GtkDialog mapped without a transient parent' >&2\nexit 1\n", ""},
      {"no display",
       "echo '(zenity:9): Gtk-WARNING **: 07:49:31.527: cannot open display: :77' >&2\nexit 1\n",
       "zenity could not open its window: (zenity:9): Gtk-WARNING **: 07:49:31.527: cannot open display: :77"},
      {"other status", "echo /somewhere\nexit 5\n", "zenity failed with exit status 5"},
      {"other status with a reason", "echo 'first' >&2\necho 'no such option' >&2\nexit 255\n",
       "zenity failed with exit status 255: no such option"},
      {"killed", "kill -9 $$\n", "zenity ended abnormally"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install(c.script);
    platform::DialogAnswer answer = platform::RunZenityDialog(Request(DialogKind::Folder, "Pick", ""), nullptr);
    EXPECT_EQ(answer.button, -1);
    EXPECT_EQ(answer.path, "");
    EXPECT_EQ(answer.error, c.error);
  }
}

TEST_F(StandInZenity, WithoutZenityTheDialogIsACancelThatSaysSo) {
  InstallNone();
  platform::DialogAnswer answer = platform::RunZenityDialog(Request(DialogKind::FileOpen, "Open", ""), nullptr);
  EXPECT_EQ(answer.button, -1);
  EXPECT_EQ(answer.path, "");
  EXPECT_EQ(answer.error, "zenity is not installed");
}
