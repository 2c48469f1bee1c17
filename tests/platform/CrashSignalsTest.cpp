// How fault signals are told apart. The handlers themselves run in the crash
// report's death tests (tests/app/CrashReportDeathTest.cpp).
#include <gtest/gtest.h>

#include <csignal>

#include "platform/CrashSignals.h"

using platform::CrashKind;

TEST(CrashSignals, SignalAndCodeGiveTheKindOfCrash) {
  struct Case {
    int signal, code;
    bool inStackGuard;
    CrashKind kind;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, CrashKind::AccessViolation},
      {SIGSEGV, SEGV_ACCERR, false, CrashKind::AccessViolation},
      {SIGSEGV, SI_KERNEL, false, CrashKind::AccessViolation},  // general protection: a non-canonical address
      {SIGSEGV, SEGV_MAPERR, true, CrashKind::StackOverflow},
      {SIGFPE, FPE_INTDIV, false, CrashKind::DivideByZero},
      {SIGFPE, FPE_FLTDIV, false, CrashKind::DivideByZero},
      {SIGFPE, FPE_INTOVF, false, CrashKind::IntegerOverflow},
      {SIGILL, ILL_ILLOPC, false, CrashKind::IllegalInstruction},
      {SIGILL, ILL_PRVOPC, false, CrashKind::PrivilegedInstruction},
      {SIGILL, ILL_PRVREG, false, CrashKind::PrivilegedInstruction},
      {SIGBUS, BUS_ADRALN, false, CrashKind::Misaligned},
      {SIGBUS, BUS_ADRERR, false, CrashKind::PageError},
      {SIGBUS, BUS_OBJERR, false, CrashKind::PageError},
      {SIGTRAP, SI_KERNEL, false, CrashKind::Breakpoint},  // int3
      {SIGTRAP, SI_TKILL, false, CrashKind::Breakpoint},   // raise
      {SIGABRT, SI_TKILL, false, CrashKind::Other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ClassifyCrashSignal(c.signal, c.code, c.inStackGuard), c.kind)
        << "signal " << c.signal << " code " << c.code;
}

TEST(CrashSignals, InstallAndRestoreLeaveThePreviousHandlersInPlace) {
  struct sigaction before = {};
  sigaction(SIGSEGV, nullptr, &before);
  stack_t stackBefore = {};
  sigaltstack(nullptr, &stackBefore);

  ASSERT_TRUE(platform::InstallCrashHandler([](const platform::CrashSignal&) {
    return platform::CrashResponse::EndProcess;
  }));
  EXPECT_TRUE(platform::IsCrashHandlerInstalled());
  struct sigaction during = {};
  sigaction(SIGSEGV, nullptr, &during);
  EXPECT_NE(during.sa_flags & SA_ONSTACK, 0);
  stack_t stackDuring = {};
  sigaltstack(nullptr, &stackDuring);
  EXPECT_EQ(stackDuring.ss_flags & SS_DISABLE, 0);
  EXPECT_GE(stackDuring.ss_size, size_t(64 * 1024));

  platform::RestoreCrashHandler();
  EXPECT_FALSE(platform::IsCrashHandlerInstalled());
  struct sigaction after = {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags & (SA_SIGINFO | SA_ONSTACK), before.sa_flags & (SA_SIGINFO | SA_ONSTACK));
  stack_t stackAfter = {};
  sigaltstack(nullptr, &stackAfter);
  EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
  EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
}
