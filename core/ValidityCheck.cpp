#include "core/ValidityCheck.h"

#include "core/Format.h"
#include "core/Log.h"
#include "platform/Dialogs.h"

namespace {

ValidityCheckHook g_hook = nullptr;

void Report(const char* format, va_list args) {
  char message[4128];
  FormatClampedV(message, sizeof message, format, args);
  LogPrintf("Validity check: %s", message);
  if (g_hook && g_hook(message)) return;
  platform::AskUser("Validity check", message, "OK");
}

}  // namespace

void SetValidityCheckHook(ValidityCheckHook hook) { g_hook = hook; }

bool ValidityCheck(bool condition, const char* format, ...) {
  if (condition) return true;
  va_list args;
  va_start(args, format);
  Report(format, args);
  va_end(args);
  return false;
}

bool ReportValidityV(const char* format, va_list args) {
  Report(format, args);
  return true;
}
