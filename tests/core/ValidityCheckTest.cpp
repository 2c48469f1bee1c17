#include <gtest/gtest.h>

#include <string>

#include "common/DialogAnswerer.h"
#include "core/ValidityCheck.h"

namespace {

std::string g_hookMessage;
bool g_hookAccepts = false;

bool Hook(const char* message) {
  g_hookMessage = message;
  return g_hookAccepts;
}

bool Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool result = ReportValidityV(format, args);
  va_end(args);
  return result;
}

class ValidityCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    g_hookMessage.clear();
    g_hookAccepts = false;
  }
  void TearDown() override { SetValidityCheckHook(nullptr); }
};

}  // namespace

TEST_F(ValidityCheckTest, PassingCheckReportsNothing) {
  SetValidityCheckHook(Hook);
  EXPECT_TRUE(ValidityCheck(true, "never %d", 1));
  EXPECT_TRUE(g_hookMessage.empty());
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
}

TEST_F(ValidityCheckTest, FailedCheckShowsTheBox) {
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(ValidityCheck(false, "Invalid vertex entry %d", 12));
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown()[0];
  EXPECT_EQ(box.title, "Validity check");
  EXPECT_EQ(box.text, "Invalid vertex entry 12");
  EXPECT_EQ(box.buttons, "OK");
}

TEST_F(ValidityCheckTest, HookThatAcceptsReplacesTheBox) {
  SetValidityCheckHook(Hook);
  g_hookAccepts = true;
  EXPECT_FALSE(ValidityCheck(false, "%s", "invalid length"));
  EXPECT_EQ(g_hookMessage, "invalid length");
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
}

TEST_F(ValidityCheckTest, HookThatDeclinesLeavesTheBox) {
  SetValidityCheckHook(Hook);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(ValidityCheck(false, "Module is none"));
  EXPECT_EQ(g_hookMessage, "Module is none");
  EXPECT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
}

TEST_F(ValidityCheckTest, ReportAlwaysAnswersTrue) {
  SetValidityCheckHook(Hook);
  g_hookAccepts = true;
  EXPECT_TRUE(Report("reported %s", "once"));
  EXPECT_EQ(g_hookMessage, "reported once");
}

TEST_F(ValidityCheckTest, LongMessagesAreCut) {
  SetValidityCheckHook(Hook);
  g_hookAccepts = true;
  std::string longText(5000, 'x');
  EXPECT_FALSE(ValidityCheck(false, "%s", longText.c_str()));
  EXPECT_EQ(g_hookMessage, std::string(4127, 'x'));
}
