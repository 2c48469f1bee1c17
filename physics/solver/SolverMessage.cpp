#include "physics/solver/SolverMessage.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "core/Log.h"

namespace {

std::unordered_set<std::string>& LoggedMessages() {
  static std::unordered_set<std::string> logged;
  return logged;
}

void LogOnce(int /*kind*/, const char* format, const char* file, int line) {
  char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format, file, line);
#pragma GCC diagnostic pop
  if (LoggedMessages().insert(text).second) LogPrintfTo("error", "%s", text);
}

SolverMessageHook g_hook = &LogOnce;

}  // namespace

SolverMessageHook SetSolverMessageHook(SolverMessageHook hook) {
  SolverMessageHook previous = g_hook;
  g_hook = hook ? hook : &LogOnce;
  return previous;
}

void ResetSolverMessageLog() { LoggedMessages().clear(); }

void ReportSolverMessage(int kind, const char* format, const char* file, int line) {
  g_hook(kind, format, file ? file : "", line);
}
