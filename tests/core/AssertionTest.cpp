#include <gtest/gtest.h>

#include <csignal>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "core/Assertion.h"
#include "core/Log.h"

namespace {

volatile std::sig_atomic_t g_trapped = 0;
void OnTrap(int) { g_trapped = 1; }

class AssertionReport : public testing::Test {
 protected:
  void TearDown() override { SetLogMask(""); }
};

}  // namespace

TEST_F(AssertionReport, ChannelOffReportsWithoutABox) {
  LogRecorder log;
  SetLogMask("");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ReportAssertion("a==b", LOG_WARNING, "Values differ."));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Assertion failed (warning): Condition a==b failed.\nValues differ.\n");
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "Assertion failed (warning): Condition a==b failed.\nValues differ.");
}

TEST_F(AssertionReport, AnswersOfTheBox) {
  SetLogMask("info,warning,error,fatal");
  struct Case {
    int button;
    bool ignoreFromNowOn;
  };
  const Case cases[] = {{1, false}, {2, true}, {-1, false}};
  for (const Case& c : cases) {
    DialogAnswerer::Instance().Expect(c.button);
    EXPECT_EQ(ReportAssertion("p != nullptr", LOG_ERROR, "Missing."), c.ignoreFromNowOn) << c.button;
  }
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
  EXPECT_EQ(box.title, "Assertion failed (error)");
  EXPECT_EQ(box.text, "Condition p != nullptr failed.\nMissing.");
  EXPECT_EQ(box.buttons, "breakpoint#ignore once#ignore this kind");
}

TEST_F(AssertionReport, BreakpointRaisesATrap) {
  SetLogMask("fatal");
  auto previous = std::signal(SIGTRAP, OnTrap);
  g_trapped = 0;
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(ReportAssertion("x", LOG_FATAL, "m"));
  std::signal(SIGTRAP, previous);
  EXPECT_EQ(g_trapped, 1);
}

TEST_F(AssertionReport, HeadlessTakesIgnoreOnce) {
  SetLogMask("info");
  platform::SetDialogService(nullptr);
  bool ignored = ReportAssertion("x", LOG_INFO, "headless");
  platform::SetDialogService(&DialogAnswerer::Instance());
  EXPECT_FALSE(ignored);
}

TEST_F(AssertionReport, CheckSiteStopsAfterIgnoreThisKind) {
  SetLogMask("warning");
  bool ignored = false;
  int reports = 0;
  DialogAnswerer::Instance().Expect(2);
  for (int i = 0; i < 3; ++i) {
    if (!ignored) {
      ++reports;
      ignored = ReportAssertion("check", LOG_WARNING, "fails every time");
    }
  }
  EXPECT_EQ(reports, 1);
}

// The check macro: the condition's value, a report only when it is false, the
// message built only then, and no report from that site once its kind is ignored.
TEST_F(AssertionReport, EngineCheckReportsFailuresUntilTheirKindIsIgnored) {
  SetLogMask("error");
  int messagesBuilt = 0;
  auto message = [&] {
    ++messagesBuilt;
    return "broken contract";
  };
  LogRecorder log;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ENGINE_CHECK(1 + 1 == 2, message()));
  EXPECT_EQ(messagesBuilt, 0);

  DialogAnswerer::Instance().Expect(1);  // ignore once
  DialogAnswerer::Instance().Expect(2);  // ignore this kind
  int failures = 0;
  for (int i = 0; i < 4; ++i) failures += !ENGINE_CHECK(i < 0, message());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(messagesBuilt, 2);
  EXPECT_EQ(DialogAnswerer::Instance().Shown().size(), 2u);
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "Assertion failed (error): Condition i < 0 failed.\nbroken contract");
}
