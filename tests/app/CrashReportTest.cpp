// The crash report built in this process, without a real fault: the signal
// to code table, the captions, and a whole report for a described fault.
// Real faults are in CrashReportDeathTest.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CrashReport.h"
#include "common/DialogAnswerer.h"
#include "common/TempFolder.h"
#include "platform/StackWalk.h"

namespace {

[[gnu::noinline]] int ReportedFunction(int x) { return x * 3 + 1; } constexpr int kReportedLine = __LINE__;

// Runs the test inside a temporary working folder.
class CrashReport : public testing::Test {
 protected:
  void SetUp() override {
    platform::PrepareStackWalk();  // what installing the filter does first
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path("").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

  TempFolder folder;
  char previous[4096] = {};
};

platform::CrashSignal Fault(platform::CrashKind kind, int signal = 0) {
  platform::CrashSignal crash;
  crash.kind = kind;
  crash.signal = signal;
  return crash;
}

}  // namespace

TEST(CrashReportCodes, EveryKindOfCrashHasItsCode) {
  using platform::CrashKind;
  struct Case {
    platform::CrashSignal crash;
    uint32 code;
  };
  const Case cases[] = {
      {Fault(CrashKind::AccessViolation), EXCEPTION_ACCESS_VIOLATION},
      {Fault(CrashKind::StackOverflow), EXCEPTION_STACK_OVERFLOW},
      {Fault(CrashKind::DivideByZero), EXCEPTION_INT_DIVIDE_BY_ZERO},
      {Fault(CrashKind::IntegerOverflow), EXCEPTION_INT_OVERFLOW},
      {Fault(CrashKind::IllegalInstruction), EXCEPTION_ILLEGAL_INSTRUCTION},
      {Fault(CrashKind::PrivilegedInstruction), EXCEPTION_PRIV_INSTRUCTION},
      {Fault(CrashKind::Misaligned), EXCEPTION_DATATYPE_MISALIGNMENT},
      {Fault(CrashKind::PageError), EXCEPTION_IN_PAGE_ERROR},
      {Fault(CrashKind::Breakpoint), EXCEPTION_BREAKPOINT},
      {Fault(CrashKind::Other, SIGABRT), EXCEPTION_SIGNAL_BASE + SIGABRT},
  };
  for (const Case& c : cases) EXPECT_EQ(ExceptionCodeFromCrash(c.crash), c.code) << int(c.crash.kind);
}

TEST(CrashReportCodes, CaptionsAreTheTableWordForWord) {
  struct Case {
    uint32 code;
    const char* caption;
  };
  const Case cases[] = {
      {0xC0000005, "Exception caught: Access violation"},
      {0xC000008C, "Exception caught: Array bounds exceeded"},
      {0x80000003, "Exception caught: Assertion failed (user breakpoint)"},
      {0x80000002, "Exception caught: Datatype misaligned"},
      {0xC000001D, "Exception caught: Illegal instruction"},
      {0xC0000006, "Exception caught: Page error"},
      {0xC0000094, "Exception caught: Integer division by zero"},
      {0xC0000095, "Exception caught: Integer overflow"},
      {0xC0000026, "Exception caught: Invalid disposition"},
      {0xC0000025, "Exception caught: Noncontinuable exception"},
      {0xC0000096, "Exception caught: Priviliged instruction encountered"},
      {0xC00000FD, "Exception caught: Stack overflow"},
      {EXCEPTION_SIGNAL_BASE + SIGABRT, "Unkown exception"},
      {0, "Unkown exception"},
      {0xC000008E, "Unkown exception"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExceptionCodeText(c.code), c.caption) << std::hex << c.code;
}

// A described access violation at a known instruction: outside a signal
// handler the walk is that instruction alone, so the whole report is known.
TEST_F(CrashReport, ReportIsWrittenShownAndAnswered) {
  platform::CrashSignal crash = Fault(platform::CrashKind::AccessViolation, SIGSEGV);
  crash.instructionPointer = reinterpret_cast<uintptr_t>(&ReportedFunction);
  crash.faultAddress = 0xdeadbeef0;
  crash.writeAccess = true;

  DialogAnswerer::Instance().Expect(CRASH_BOX_IGNORE);
  EXPECT_EQ(WriteCrashReport(crash), platform::CrashResponse::Resume);

  std::string report = folder.Read("crash.txt");
  char frame[64];
  std::snprintf(frame, sizeof frame, "app_tests (0x%8.8lX) ", static_cast<unsigned long>(crash.instructionPointer));
  // The source path is as the compiler was given it; its end is this file.
  std::string file = "tests/app/CrashReportTest.cpp (line " + std::to_string(kReportedLine) + " + 0)\n";
  // The date is the engine file's own, which may be older than this test's.
  std::string header = CrashReportHeader();
  std::string ending = "\nAttempted to write to 0xdeadbeef0\n";
  ASSERT_GT(report.size(), header.size() + ending.size()) << report;
  EXPECT_EQ(report.substr(0, header.size()), header);
  std::string stackLine = report.substr(header.size(), report.size() - header.size() - ending.size());
  EXPECT_EQ(stackLine.rfind(frame, 0), 0u) << stackLine;
  EXPECT_EQ(stackLine.substr(stackLine.size() - std::min(stackLine.size(), file.size())), file) << stackLine;
  EXPECT_EQ(std::count(stackLine.begin(), stackLine.end(), '\n'), 1) << stackLine;
  EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
  EXPECT_STREQ(GetCrashReportText(), report.c_str());

  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown()[0];
  EXPECT_EQ(box.kind, platform::DialogKind::Choice);
  EXPECT_EQ(box.title, "Exception caught: Access violation");
  EXPECT_EQ(box.text, report);
  EXPECT_EQ(box.buttons, "Abort#Retry#Ignore");
  EXPECT_EQ(box.defaultButton, CRASH_BOX_ABORT);
}

TEST_F(CrashReport, OnlyIgnoreResumes) {
  struct Case {
    int answer;
    platform::CrashResponse response;
  };
  const Case cases[] = {{CRASH_BOX_ABORT, platform::CrashResponse::EndProcess},
                        {CRASH_BOX_RETRY, platform::CrashResponse::EndProcess},
                        {CRASH_BOX_IGNORE, platform::CrashResponse::Resume},
                        {-1, platform::CrashResponse::EndProcess}};
  for (const Case& c : cases) {
    DialogAnswerer::Instance().Expect(c.answer);
    EXPECT_EQ(WriteCrashReport(Fault(platform::CrashKind::Breakpoint, SIGTRAP)), c.response) << c.answer;
  }
  EXPECT_EQ(DialogAnswerer::Instance().Shown().back().title, "Exception caught: Assertion failed (user breakpoint)");
  EXPECT_EQ(folder.Read("crash.txt").find("Attempted"), std::string::npos);
}

// The address part names the exported symbol the address falls in, with the
// distance in lowercase hexadecimal; addresses the loader knows nothing of
// get no bracket.
TEST_F(CrashReport, AccessViolationNamesTheSymbolAtTheAddress) {
  platform::CrashSignal crash = Fault(platform::CrashKind::AccessViolation, SIGSEGV);
  crash.faultAddress = reinterpret_cast<uintptr_t>(&write) + 0x1a;
  uintptr_t displacement = 0;
  const char* name = LookupSymbol(crash.faultAddress, &displacement);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(displacement, 0x1au);

  DialogAnswerer::Instance().Expect(CRASH_BOX_ABORT);
  WriteCrashReport(crash);
  char expected[128];
  std::snprintf(expected, sizeof expected, "\nAttempted to read from 0x%lx [ %s + 1a ]\n",
                static_cast<unsigned long>(crash.faultAddress), name);
  std::string report = folder.Read("crash.txt");
  EXPECT_EQ(report.substr(report.size() - std::strlen(expected)), expected);

  EXPECT_EQ(LookupSymbol(16, &displacement), nullptr);
}
