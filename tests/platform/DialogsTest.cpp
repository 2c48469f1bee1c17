#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "platform/Dialogs.h"

TEST(Dialogs, AnswererRepliesFromItsQueueAndKeepsWhatWasShown) {
  DialogAnswerer::Instance().Expect(2);
  EXPECT_EQ(platform::AskUser("Title", "Body", "Yes#No#Cancel"), 2);
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].buttons, "Yes#No#Cancel");
}

TEST(Dialogs, HeadlessFallbackTakesTheDefaultButton) {
  platform::DialogService* installed = platform::GetDialogService();
  platform::SetDialogService(nullptr);
  int answer = platform::AskUser("Title", "Body", "a#b#c", 1);
  platform::SetDialogService(installed);
  EXPECT_EQ(answer, 1);
}

TEST(Dialogs, ButtonLabelsStopAtEight) {
  EXPECT_EQ(platform::SplitButtonLabels("Yes#No#Cancel"), (std::vector<std::string>{"Yes", "No", "Cancel"}));
  EXPECT_EQ(platform::SplitButtonLabels("OK"), std::vector<std::string>{"OK"});
  EXPECT_EQ(platform::SplitButtonLabels("a##b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(platform::SplitButtonLabels("0#1#2#3#4#5#6#7#8#9"),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(Dialogs, FileFilterListsParse) {
  using platform::FileFilter;
  const char both[] = "Scenes\0*.scene;*.branch\0All files\0*.*\0";  // the literal adds the last NUL
  EXPECT_EQ(platform::ParseFileFilterList(both),
            (std::vector<FileFilter>{{"Scenes", {"*.scene", "*.branch"}}, {"All files", {"*.*"}}}));
  const char noPatterns[] = "Lonely\0";
  EXPECT_EQ(platform::ParseFileFilterList(noPatterns), (std::vector<FileFilter>{{"Lonely", {}}}));
  const char emptyPieces[] = "Bmp\0;*.bmp;;\0";
  EXPECT_EQ(platform::ParseFileFilterList(emptyPieces), (std::vector<FileFilter>{{"Bmp", {"*.bmp"}}}));
  EXPECT_TRUE(platform::ParseFileFilterList("").empty());
  EXPECT_TRUE(platform::ParseFileFilterList(nullptr).empty());
}

TEST(Dialogs, MessageBoxTypesGiveTheirButtonsIconDefaultAndAnswers) {
  using namespace platform;
  struct Case {
    unsigned type;
    int pressed;  // button index the user presses; -1 closes the box
    const char* buttons;
    int defaultButton;
    DialogIcon icon;
    int answer;
  } cases[] = {
      {MESSAGEBOX_OK, 0, "OK", 0, DialogIcon::None, ANSWER_OK},
      {MESSAGEBOX_YESNO | MESSAGEBOX_ICONSTOP, 0, "Yes#No", 0, DialogIcon::Error, ANSWER_YES},  // 20
      {308, 1, "Yes#No", 1, DialogIcon::Warning, ANSWER_NO},
      {308, -1, "Yes#No", 1, DialogIcon::Warning, ANSWER_NO},  // closed: the default
      {MESSAGEBOX_YESNOCANCEL, 2, "Yes#No#Cancel", 0, DialogIcon::None, ANSWER_CANCEL},
      {MESSAGEBOX_YESNOCANCEL | MESSAGEBOX_DEFAULTBUTTON3, -1, "Yes#No#Cancel", 2, DialogIcon::None, ANSWER_CANCEL},
      {MESSAGEBOX_OKCANCEL | MESSAGEBOX_ICONINFORMATION, 0, "OK#Cancel", 0, DialogIcon::Information, ANSWER_OK},
      {MESSAGEBOX_ABORTRETRYIGNORE, 1, "Abort#Retry#Ignore", 0, DialogIcon::None, ANSWER_RETRY},
      {MESSAGEBOX_RETRYCANCEL | MESSAGEBOX_DEFAULTBUTTON3, 0, "Retry#Cancel", 0, DialogIcon::None, ANSWER_RETRY},
      {9, 0, "OK", 0, DialogIcon::None, ANSWER_OK},  // an unknown set shows OK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DialogAnswerer::Instance().Expect(c.pressed);
    EXPECT_EQ(ShowMessageBox("Body", "Caption", c.type), c.answer);
    const DialogRequest& shown = DialogAnswerer::Instance().Shown().back();
    EXPECT_EQ(shown.title, "Caption");
    EXPECT_EQ(shown.text, "Body");
    EXPECT_EQ(shown.buttons, c.buttons);
    EXPECT_EQ(shown.defaultButton, c.defaultButton);
    EXPECT_EQ(shown.icon, c.icon);
  }
}

namespace {

std::vector<std::string> g_unshownBoxes;
void RecordUnshownBox(const char* line) { g_unshownBoxes.push_back(line); }

}  // namespace

// A box the service could not show keeps its answer rules (a cancel, else the
// default) and is reported once with its caption, the reason and its text;
// without a hook the report goes to standard error.
TEST(Dialogs, ABoxThatCannotBeShownIsReportedWithItsTextAndTheReason) {
  using namespace platform;
  g_unshownBoxes.clear();
  DialogFailureHook previous = SetDialogFailureHook(&RecordUnshownBox);
  DialogAnswerer::Instance().ExpectFailure("No message system available");
  EXPECT_EQ(ShowMessageBox("Overwrite?", "Write alert", MESSAGEBOX_YESNOCANCEL), ANSWER_CANCEL);
  DialogAnswerer::Instance().ExpectFailure("No message system available");
  EXPECT_EQ(ShowMessageBox("Saved.", "Note", MESSAGEBOX_YESNO | MESSAGEBOX_DEFAULTBUTTON2), ANSWER_NO);
  DialogAnswerer::Instance().ExpectFailure("no display");
  EXPECT_EQ(AskUser("Warning", "Some references were lost.", "OK"), -1);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(ShowMessageBox("Shown.", "Fine", MESSAGEBOX_OK), ANSWER_OK);
  EXPECT_EQ(g_unshownBoxes,
            (std::vector<std::string>{
                "ShowMessageBox: the box \"Write alert\" could not be shown (No message system available): Overwrite?",
                "ShowMessageBox: the box \"Note\" could not be shown (No message system available): Saved.",
                "AskUser: the box \"Warning\" could not be shown (no display): Some references were lost."}));

  SetDialogFailureHook(nullptr);
  DialogAnswerer::Instance().ExpectFailure("no display");
  testing::internal::CaptureStderr();
  ShowMessageBox("Lost?", "Caption", MESSAGEBOX_OK);
  const std::string printed = testing::internal::GetCapturedStderr();
  SetDialogFailureHook(previous);
  EXPECT_EQ(printed, "[dialog] ShowMessageBox: the box \"Caption\" could not be shown (no display): Lost?\n");
}
