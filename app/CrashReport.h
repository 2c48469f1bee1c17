#pragma once
// The crash report. When a fault reaches the top of the program unhandled, the
// report (build date, one line per stack frame from the faulting instruction
// on, and for an access violation the address touched) is written to
// "crash.txt" in the working folder and to standard error, then shown in a box
// titled after the fault with the buttons "Abort#Retry#Ignore" (default
// Abort). Abort and Retry end the process by the original signal (a debugger
// or the system's core dump takes over); Ignore resumes: after a breakpoint
// the program continues behind it, after any other fault the faulting
// instruction runs again, which normally reports the same fault again.
//
// Faults are named by exception codes (below): each kind of crash the
// platform tells apart maps to one, and ExceptionCodeText gives the box
// caption.
//
// Everything up to the box runs inside a signal handler: the report is built
// in storage reserved beforehand, with async-signal-safe calls only, so a
// crash inside the allocator or stdio still gets its file. The box itself is
// whatever the installed dialog service does.
//
// The entry point installs the filter first thing and restores it last.
#include <cstdint>

#include "core/Types.h"
#include "platform/CrashSignals.h"

enum ExceptionCode : uint32 {
  EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
  EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
  EXCEPTION_BREAKPOINT = 0x80000003,
  EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
  EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
  EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
  EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
  EXCEPTION_INT_OVERFLOW = 0xC0000095,
  EXCEPTION_INVALID_DISPOSITION = 0xC0000026,
  EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025,
  EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
  EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
  // A signal with no code of its own (an abort) is this plus its number.
  EXCEPTION_SIGNAL_BASE = 0xE0000000,
};

// Answers of the box, in button order.
enum CrashBoxButton { CRASH_BOX_ABORT = 0, CRASH_BOX_RETRY = 1, CRASH_BOX_IGNORE = 2 };

// Makes WriteCrashReport the handler of every fault signal; prepares the stack
// walk and the box's request. Logs why when it cannot be installed.
void InstallExceptionFilter();
// Puts the previous handlers back.
void RestoreExceptionFilter();

uint32 ExceptionCodeFromCrash(const platform::CrashSignal& crash);
// The box caption; "Unkown exception" outside the table.
const char* ExceptionCodeText(uint32 code);

// Builds, writes and shows the report, and answers what the box decided.
// The report's first line, "Kavel v" and the date this file was compiled on.
const char* CrashReportHeader();

platform::CrashResponse WriteCrashReport(const platform::CrashSignal& crash);
// Appends one line per frame to the report being built; false when the walk
// found no frame (nothing is appended then).
bool StackWalkReport(const platform::CrashSignal& crash);
// The exported symbol at or below address and the distance to it; null when
// none is known.
const char* LookupSymbol(uintptr_t address, uintptr_t* displacement);
// The last report built.
const char* GetCrashReportText();
