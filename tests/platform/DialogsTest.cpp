#include <gtest/gtest.h>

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
