#pragma once
// Validity checks of engine code against data it was handed (a negative
// length from a scene file, a full table). A failed check is reported and the
// caller leaves its state unchanged; it is never fatal.
//
// The report goes first to the validity hook, if one is installed (the script
// library installs one while a script runs, to show the failure with the
// script's position). When there is no hook, or it declines the message, a
// "Validity check" box shows the message. Messages longer than 4127
// characters are cut.
#include <cstdarg>

// Sees a failed check's message first; returns true when it has dealt with it.
using ValidityCheckHook = bool (*)(const char* message);

// Installs the hook; null removes it.
void SetValidityCheckHook(ValidityCheckHook hook);

// True when the condition holds; otherwise formats and reports the message
// and returns false.
bool ValidityCheck(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats and reports a message the same way; always returns true.
bool ReportValidityV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
