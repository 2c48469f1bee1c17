#pragma once
// The solver's message hook: every failed check and every error of the LCP
// solver, its matrix routines and the island steps goes to one reporting
// function with a kind, a printf-style text whose two arguments are the source
// file and the line, and those two values. The reporting function returns and
// the caller always goes on with its data as they are.
//
// The default hook logs each distinct formatted message once on the "error"
// channel, so a broken island shows in the log without flooding it every step.
// Tests install a recorder. Main thread only.

enum SolverMessageKind {
  SOLVER_MESSAGE_CHECK = 1,  // a failed internal check
  SOLVER_MESSAGE_ERROR = 2,  // a bad argument or the LCP's pivoting error
};

// The texts of the kind-2 messages.
inline constexpr const char* kSolverBadArguments = "Bad argument(s) (%s:%d)";
inline constexpr const char* kSolverPivotError = "LCP internal error, s <= 0 (%s:%d)";

using SolverMessageHook = void (*)(int kind, const char* format, const char* file, int line);

// Installs a hook; null restores the logging default. Returns the previous one.
SolverMessageHook SetSolverMessageHook(SolverMessageHook hook);
// Forgets which messages the default hook has logged already.
void ResetSolverMessageLog();

void ReportSolverMessage(int kind, const char* format, const char* file, int line);

// The text of a failed check: assertion "condition" failed in file:line.
#define SOLVER_CHECK_TEXT(condition) "assertion \"" condition "\" failed in %s:%d"

// Evaluates to the condition; when it is false the check is reported (and the
// caller decides whether to go on).
#define SOLVER_CHECK(condition)                                                                      \
  ((condition) ? true                                                                                \
               : (ReportSolverMessage(SOLVER_MESSAGE_CHECK, SOLVER_CHECK_TEXT(#condition), __FILE__, \
                                      __LINE__),                                                    \
                  false))

#define SOLVER_BAD_ARGUMENTS() ReportSolverMessage(SOLVER_MESSAGE_ERROR, kSolverBadArguments, __FILE__, __LINE__)
