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
