#pragma once
// Reports of failed engine checks (programmer errors, not bad data).
//
// A report always goes to standard output and to the log. When its channel is
// enabled (SetLogMask) it also asks the user, through the platform's choice
// box, to "breakpoint" (raises SIGTRAP, as a debugger break does), "ignore
// once" or "ignore this kind". Headless runs take "ignore once", so a report
// never stops an unattended run.
//
// A check site keeps the result in a flag of its own and skips the check once
// it is set:
//   static bool ignored = false;
//   if (!ignored && !ok) ignored = ReportAssertion("ok", LOG_WARNING, "why");

// Returns true when the user chose to ignore this kind of report from now on.
bool ReportAssertion(const char* condition, int channel, const char* message);
