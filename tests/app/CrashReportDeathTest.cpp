// Real faults in child processes: each test forks (the "fast" death-test
// style, so the child keeps the parent's temporary folder), the child works in
// that folder, installs the crash filter with a box service that writes each
// caption to standard error and answers from a list, and then faults. The
// parent checks how the child ended, what it wrote to standard error and the
// "crash.txt" it left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CrashReport.h"
#include "common/TempFolder.h"
#include "core/Assertion.h"
#include "core/Log.h"
#include "platform/AddressSanitizer.h"
#include "platform/Dialogs.h"

// Every allocation of this test program goes through these, so a death test
// can count the allocations between a fault and its box. They hand on to the C
// library's allocator, which also serves its own calls through them. Left out
// under AddressSanitizer, which replaces the allocator itself.
#if !KAVEL_ADDRESS_SANITIZER
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}
namespace {
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};
void CountAllocation() {
  if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
  CountAllocation();
  return __libc_realloc(pointer, size);
}
#endif

namespace {

// Each faulting function sits on one line, so every instruction of it maps to
// the line recorded beside it. The division reaches the processor's own trap
// even in a sanitizer build, whose check would otherwise report it first.
[[gnu::noinline]] void ReadFromAddress16() { volatile uintptr_t address = 16; volatile int value = *reinterpret_cast<volatile int*>(address); (void)value; } constexpr int kReadLine = __LINE__;
[[gnu::noinline]] void WriteToAddress16() { volatile uintptr_t address = 16; *reinterpret_cast<volatile int*>(address) = 1; }
[[gnu::noinline]] __attribute__((no_sanitize("integer-divide-by-zero"))) void DivideByZero() { volatile int zero = 0; volatile int quotient = 100 / zero; (void)quotient; }
[[gnu::noinline]] void Breakpoint() { asm volatile("int3"); }
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  if (frame[0] == 0 && depth < 0) return 0;  // never: keeps the recursion from being called infinite
  return Recurse(depth + 1) + frame[0];
}

// The child's box service: "box: <caption>" on standard error, then the next
// answer (Abort once the list is used up).
class ChildBoxes : public platform::DialogService {
 public:
  explicit ChildBoxes(std::vector<int> answers) : answers_(std::move(answers)) {}
  platform::DialogAnswer Show(const platform::DialogRequest& request) override {
    std::string line = "box: " + request.title + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    platform::DialogAnswer answer;
    answer.button = next_ < answers_.size() ? answers_[next_++] : CRASH_BOX_ABORT;
    return answer;
  }

 private:
  std::vector<int> answers_;
  size_t next_ = 0;
};

// A box service that faults itself.
class FaultingBoxes : public platform::DialogService {
 public:
  explicit FaultingBoxes(void (*fault)()) : fault_(fault) {}
  platform::DialogAnswer Show(const platform::DialogRequest&) override {
    fault_();
    return {};
  }

 private:
  void (*fault_)();
};

#if !KAVEL_ADDRESS_SANITIZER
// A box service that writes how many allocations happened since counting
// began, allocating nothing itself.
class AllocationCountingBoxes : public platform::DialogService {
 public:
  platform::DialogAnswer Show(const platform::DialogRequest&) override {
    g_countAllocations = false;
    char line[] = "allocations before the box: 0\n";
    int count = g_allocations.load();
    line[sizeof line - 3] = char('0' + (count > 9 ? 9 : count));
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    return {};  // Abort
  }
};
#endif

class CrashReportDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  // In the child: work in the test's folder and report through boxes.
  void PrepareChild(platform::DialogService& boxes) {
    if (chdir(folder.Path("").c_str()) != 0) _exit(90);
    platform::SetDialogService(&boxes);
    InstallExceptionFilter();
  }

  std::string Report() const { return folder.Read("crash.txt"); }

  TempFolder folder;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST_F(CrashReportDeathTest, ReadFromAddress16IsReportedWithItsSourceLine) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        ReadFromAddress16();
      },
      testing::KilledBySignal(SIGSEGV), "Attempted to read from 0x10\n.*box: Exception caught: Access violation\n");

  std::string report = Report();
  EXPECT_EQ(report.rfind(CrashReportHeader(), 0), 0u) << report;
  EXPECT_TRUE(EndsWith(report, "\n\nAttempted to read from 0x10\n")) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos);
  // The first stack line is the faulting instruction, in this file at its line.
  std::string firstFrame = report.substr(report.find("\n\n") + 2);
  firstFrame = firstFrame.substr(0, firstFrame.find('\n'));
  EXPECT_NE(firstFrame.find("CrashReportDeathTest.cpp (line " + std::to_string(kReadLine) + " + 0)"), std::string::npos)
      << report;
  EXPECT_EQ(firstFrame.rfind("app_tests (0x", 0), 0u) << report;
}

TEST_F(CrashReportDeathTest, WriteFaultSaysWriteTo) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        WriteToAddress16();
      },
      testing::KilledBySignal(SIGSEGV), "box: Exception caught: Access violation");
  EXPECT_TRUE(EndsWith(Report(), "\nAttempted to write to 0x10\n")) << Report();
}

TEST_F(CrashReportDeathTest, IntegerDivisionByZero) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        DivideByZero();
      },
      testing::KilledBySignal(SIGFPE), "box: Exception caught: Integer division by zero");
  std::string report = Report();
  EXPECT_EQ(report.find("Attempted to"), std::string::npos);  // the address part is for access violations
  EXPECT_NE(report.find("CrashReportDeathTest.cpp (line"), std::string::npos) << report;
}

TEST_F(CrashReportDeathTest, StackOverflowIsReportedFromTheAlternateStack) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        Recurse(0);
      },
      testing::KilledBySignal(SIGSEGV), "box: Exception caught: Stack overflow");
  EXPECT_NE(Report().find("CrashReportDeathTest.cpp (line"), std::string::npos) << Report();
}

TEST_F(CrashReportDeathTest, SignalOutsideTheTableIsAnUnknownException) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "box: Unkown exception");
  EXPECT_EQ(Report().rfind("Kavel v", 0), 0u);
}

// Ignore after a breakpoint continues behind it: the int3 instruction, a
// raised SIGTRAP, and the "breakpoint" button of an assertion report.
TEST_F(CrashReportDeathTest, BreakpointAnsweredIgnoreContinues) {
  struct Case {
    const char* name;
    void (*trap)();
    std::vector<int> answers;
  };
  const Case cases[] = {
      {"int3", [] { Breakpoint(); }, {CRASH_BOX_IGNORE}},
      {"raise", [] { std::raise(SIGTRAP); }, {CRASH_BOX_IGNORE}},
      {"assertion",
       [] {
         SetLogMask("error");
         ReportAssertion("false", LOG_ERROR, "checked");
       },
       {0 /* breakpoint */, CRASH_BOX_IGNORE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ChildBoxes boxes(c.answers);
          PrepareChild(boxes);
          c.trap();
          _exit(3);
        },
        testing::ExitedWithCode(3), "box: Exception caught: Assertion failed \\(user breakpoint\\)");
  }
}

TEST_F(CrashReportDeathTest, RetryHandsTheSignalOn) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_RETRY});
        PrepareChild(boxes);
        Breakpoint();
        _exit(3);
      },
      testing::KilledBySignal(SIGTRAP), "box: Exception caught: Assertion failed");
}

// Ignore on a fault resumes at the faulting instruction, which faults again.
TEST_F(CrashReportDeathTest, IgnoredFaultIsReportedAgain) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_IGNORE, CRASH_BOX_ABORT});
        PrepareChild(boxes);
        ReadFromAddress16();
      },
      testing::KilledBySignal(SIGSEGV), "Access violation\n.*box: Exception caught: Access violation\n");
}

// A fault inside the box (after the report was written) ends the process by
// that fault's signal instead of reporting again or hanging.
TEST_F(CrashReportDeathTest, FaultWhileReportingEndsTheProcess) {
  struct Case {
    void (*fault)();
    int signal;
  };
  const Case cases[] = {{[] { ReadFromAddress16(); }, SIGSEGV}, {[] { DivideByZero(); }, SIGFPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    EXPECT_EXIT(
        {
          FaultingBoxes boxes(c.fault);
          PrepareChild(boxes);
          ReadFromAddress16();
        },
        testing::KilledBySignal(c.signal), "Attempted to read from 0x10\n");
    EXPECT_TRUE(EndsWith(Report(), "Attempted to read from 0x10\n"));
  }
}

// Without a writable working folder the report still reaches standard error.
TEST_F(CrashReportDeathTest, ReportGoesToStandardErrorWhenNoFileCanBeWritten) {
  EXPECT_EXIT(
      {
        ChildBoxes boxes({CRASH_BOX_ABORT});
        PrepareChild(boxes);
        if (rmdir(folder.Path("").c_str()) != 0) _exit(91);  // the working folder is gone
        ReadFromAddress16();
      },
      testing::KilledBySignal(SIGSEGV), "Kavel v.*Attempted to read from 0x10\n.*box: Exception caught: Access violation");
}

// The report is built and written without allocating: the fault may have hit
// inside the allocator, whose lock a second allocation would wait on forever.
// Everything from the fault to the box (the walk, the symbols, addr2line, the
// file, standard error, the box's request) is counted.
#if !KAVEL_ADDRESS_SANITIZER
TEST_F(CrashReportDeathTest, NothingIsAllocatedBetweenTheFaultAndTheBox) {
  struct Case {
    const char* name;
    void (*fault)();
    int signal;
  };
  const Case cases[] = {{"read", [] { ReadFromAddress16(); }, SIGSEGV},
                        {"overflow", [] { Recurse(0); }, SIGSEGV},
                        {"abort", [] { std::abort(); }, SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          AllocationCountingBoxes boxes;
          PrepareChild(boxes);
          g_allocations = 0;
          g_countAllocations = true;
          c.fault();
        },
        testing::KilledBySignal(c.signal), "allocations before the box: 0\n");
  }
}
#endif
