#pragma once
// Reports of failed engine checks (programmer errors, not bad data).
//
// A report always goes to standard output and to the log. When its channel is
// enabled (SetLogMask) it also asks the user, through the platform's choice
// box, to "breakpoint" (raises SIGTRAP, as a debugger break does), "ignore
// once" or "ignore this kind". Headless runs take "ignore once", so a report
// never stops an unattended run.
//
// Programmer errors ("cannot happen" states, calls that break a function's
// contract) are reported here; errors in data keep their log line and their
// false or null result instead. A check site keeps the result in a flag of its
// own and skips the check once it is set, which ENGINE_CHECK does for it:
//   if (!ENGINE_CHECK(level <= 255, FormatString("%s has too many subclasses", name).c_str())) return;
// The message is only built when the check fails.
#include "core/Log.h"

// Returns true when the user chose to ignore this kind of report from now on.
bool ReportAssertion(const char* condition, int channel, const char* message);

// The value of condition; when it is false, a report on the "error" channel
// (once per site from the moment the user ignores that kind).
#define ENGINE_CHECK(condition, message)                                              \
  [&]() -> bool {                                                                     \
    static bool ignoredKind = false;                                                  \
    if (condition) return true;                                                       \
    if (!ignoredKind) ignoredKind = ReportAssertion(#condition, LOG_ERROR, (message)); \
    return false;                                                                     \
  }()
