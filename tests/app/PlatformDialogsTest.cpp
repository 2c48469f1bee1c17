#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScriptedPlatformFixture.h"
#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "platform/ZenityDialog.h"

using PlatformDialogs = ScriptedPlatformTest;

TEST_F(PlatformDialogs, ChoiceAnswersTheButtonIndex) {
  DialogAnswerer::Instance().Expect(2);
  EXPECT_EQ(platform.ShowChoiceDialog("Save changes?", "The scene has changed.", "Yes#No#Cancel"), 2);
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
  EXPECT_EQ(box.kind, platform::DialogKind::Choice);
  EXPECT_EQ(box.title, "Save changes?");
  EXPECT_EQ(box.text, "The scene has changed.");
  EXPECT_EQ(box.buttons, "Yes#No#Cancel");
}

TEST_F(PlatformDialogs, OnlyTheFirstEightLabelsBecomeButtons) {
  DialogAnswerer::Instance().Expect(7);
  EXPECT_EQ(platform.ShowChoiceDialog("Pick", "One of ten", "a#b#c#d#e#f#g#h#i#j"), 7);
  EXPECT_EQ(DialogAnswerer::Instance().Shown().back().buttons, "a#b#c#d#e#f#g#h");
}

TEST_F(PlatformDialogs, HeadlessChoiceTakesTheDefaultButton) {
  platform::DialogService* installed = platform::GetDialogService();
  platform::SetDialogService(nullptr);
  int answer = platform.ShowChoiceDialog("Graphics error", "No device", "OK");
  const char* about = platform.AboutBox(nullptr);
  platform::SetDialogService(installed);
  EXPECT_EQ(answer, 0);
  EXPECT_STREQ(about, "OK");
}

TEST_F(PlatformDialogs, AboutBoxHasOneOkButton) {
  DialogAnswerer::Instance().Expect(0);
  EXPECT_STREQ(platform.AboutBox("ignored"), "OK");
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
  EXPECT_EQ(box.buttons, "OK");
  EXPECT_NE(box.text.find("Kavel"), std::string::npos);
}

TEST_F(PlatformDialogs, FileDialogAsksWithTheFiltersAndAnswersThePath) {
  DialogAnswerer::Instance().Expect(0, "/home/me/levels/castle.scene");
  const char filter[] = "Scenes\0*.scene\0All files\0*.*\0";
  EXPECT_STREQ(platform.FileDialog(filter, true, "/home/me/levels"), "/home/me/levels/castle.scene");
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
  EXPECT_EQ(box.kind, platform::DialogKind::FileOpen);
  EXPECT_EQ(box.initialPath, "/home/me/levels");
  EXPECT_EQ(box.filters, (std::vector<platform::FileFilter>{{"Scenes", {"*.scene"}}, {"All files", {"*.*"}}}));

  DialogAnswerer::Instance().Expect(-1);
  EXPECT_STREQ(platform.FileDialog(filter, false, ""), "");
  EXPECT_EQ(DialogAnswerer::Instance().Shown().back().kind, platform::DialogKind::FileSave);
}

TEST_F(PlatformDialogs, BrowseForFolderAnswersTheFolder) {
  DialogAnswerer::Instance().Expect(0, "/home/me/deploy");
  EXPECT_STREQ(platform.BrowseForFolder("Deploy to", "/home/me"), "/home/me/deploy");
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
  EXPECT_EQ(box.kind, platform::DialogKind::Folder);
  EXPECT_EQ(box.title, "Deploy to");
  EXPECT_EQ(box.initialPath, "/home/me");
}

TEST_F(PlatformDialogs, APathTooLongForAFixedStringIsRefusedAsACancel) {
  std::string fits = "/" + std::string(258, 'f');
  DialogAnswerer::Instance().Expect(0, fits);
  DialogAnswerer::Instance().Expect(0, fits + "x");
  DialogAnswerer::Instance().Expect(0, fits + "/folder");
  LogRecorder log;
  SetLogMask("error");
  EXPECT_EQ(std::string(platform.FileDialog("", true, "")), fits);
  EXPECT_STREQ(platform.FileDialog("", true, ""), "");
  EXPECT_STREQ(platform.BrowseForFolder("", ""), "");
  SetLogMask("");
  EXPECT_TRUE(log.Contains("FileDialog: refused a path of 260 characters"));
  EXPECT_TRUE(log.Contains("BrowseForFolder: refused a path of 266 characters"));
}

namespace {
// Shows file and folder dialogs the way the desktop service does, through
// zenity, and hands message boxes to the test's answerer.
class ZenityService : public platform::DialogService {
 public:
  platform::DialogAnswer Show(const platform::DialogRequest& request) override {
    if (request.kind == platform::DialogKind::Choice) return DialogAnswerer::Instance().Show(request);
    return platform::RunZenityDialog(request, nullptr);
  }
};
}  // namespace

TEST_F(PlatformDialogs, WithoutZenityBothDialogsSayWhyInABoxAndTheLogAndCancel) {
  const char* path = std::getenv("PATH");
  std::string savedPath = path ? path : "";
  setenv("PATH", "/nonexistent-folder", 1);
  ZenityService zenity;
  platform::DialogService* installed = platform::GetDialogService();
  platform::SetDialogService(&zenity);
  DialogAnswerer::Instance().Expect(0);
  DialogAnswerer::Instance().Expect(0);
  LogRecorder log;
  SetLogMask("error");
  std::string file = platform.FileDialog("", true, "");
  std::string folder = platform.BrowseForFolder("Deploy to", "");
  SetLogMask("");
  platform::SetDialogService(installed);
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(file, "");
  EXPECT_EQ(folder, "");
  const std::vector<platform::DialogRequest>& shown = DialogAnswerer::Instance().Shown();
  ASSERT_EQ(shown.size(), 2u);
  const char* lines[] = {"The file dialog could not open: zenity is not installed",
                         "The folder dialog could not open: zenity is not installed"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shown[i].text, lines[i]);
    EXPECT_EQ(shown[i].buttons, "OK");
    EXPECT_TRUE(log.Contains(lines[i])) << lines[i];
  }
}

// On a display without the X fonts SDL shows no box at all: its message
// reaches the log instead of being lost.
TEST_F(PlatformDialogs, AMessageBoxThatCannotBeShownIsLoggedWithItsTextAndTheReason) {
  DialogAnswerer::Instance().ExpectFailure("No message system available");
  LogRecorder log;
  SetLogMask("error");
  const int answer = platform::ShowMessageBox("The scene could not be saved.", "Kavel", platform::MESSAGEBOX_OK);
  SetLogMask("");
  EXPECT_EQ(answer, platform::ANSWER_OK);
  EXPECT_TRUE(log.Contains(
      "ShowMessageBox: the box \"Kavel\" could not be shown (No message system available): The scene could not be "
      "saved."));
}
