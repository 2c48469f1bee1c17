#pragma once
// The process's last line of defence: handlers for the signals a fault raises
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) and for SIGABRT, which hand one
// plain description of the fault to a crash handler and then either resume
// the program or end it by the signal's default action (so a debugger or the
// system's core dump sees the original signal).
//
// The handlers run on an alternate signal stack of the installing thread, so a
// stack overflow is still reported. The crash handler runs with every one of
// these signals blocked: a second fault while it runs ends the process at once
// by that signal's default action instead of recursing, and a fault on another
// thread meanwhile also ends the process. What the crash handler does must be
// async-signal-safe to be reliable (the faulting code may hold any lock,
// including the allocator's).
//
// Install and Restore are for the main thread at start-up and shutdown.
#include <cstdint>

namespace platform {

// What went wrong, decoded from the signal and its si_code.
enum class CrashKind {
  AccessViolation,        // SIGSEGV
  StackOverflow,          // SIGSEGV in the stack's guard area
  DivideByZero,           // SIGFPE (every code but integer overflow)
  IntegerOverflow,        // SIGFPE, FPE_INTOVF
  IllegalInstruction,     // SIGILL
  PrivilegedInstruction,  // SIGILL, ILL_PRVOPC or ILL_PRVREG
  Misaligned,             // SIGBUS, BUS_ADRALN
  PageError,              // SIGBUS otherwise (a mapped file cut short, ...)
  Breakpoint,             // SIGTRAP: reported past the trapping instruction
  Other,                  // SIGABRT
};

CrashKind ClassifyCrashSignal(int signal, int code, bool inStackGuard);

struct CrashSignal {
  CrashKind kind = CrashKind::Other;
  int signal = 0;
  int code = 0;                      // siginfo's si_code: the kind of fault, or who sent the signal
  uintptr_t faultAddress = 0;        // the data address (SIGSEGV, SIGBUS) or the instruction (others)
  bool writeAccess = false;          // SIGSEGV of a write, from the page-fault error code
  bool inStackGuard = false;         // SIGSEGV just below the installing thread's stack: an overflow
  uintptr_t instructionPointer = 0;  // where the program resumes; past the int3 for a breakpoint
  uintptr_t stackPointer = 0;
  uintptr_t framePointer = 0;
};

enum class CrashResponse {
  Resume,      // return to the interrupted code (a fault then normally repeats)
  EndProcess,  // restore the default action and raise the signal again
};

using CrashHandler = CrashResponse (*)(const CrashSignal& crash);

// The handled signals, ended by 0.
extern const int kCrashSignals[];

// Sets up the alternate stack and the handlers, keeping the previous ones.
// False (and nothing installed) when the alternate stack cannot be made.
// Installing again only replaces the handler.
bool InstallCrashHandler(CrashHandler handler);
// Puts the previous handlers and alternate stack back.
void RestoreCrashHandler();
bool IsCrashHandlerInstalled();

}  // namespace platform
