// Debugging aids and messages of the built-in function library, and the
// run-time error dialog that the library installs as the validity hook.
#include <cstdio>
#include <string>

#include "core/FixedString.h"
#include "core/Log.h"
#include "platform/Debugger.h"
#include "platform/Dialogs.h"
#include "scene/ShellServices.h"
#include "script/Script.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptTask.h"

namespace script_library {

namespace {

constexpr int kDialogDebugScript = 0;
constexpr int kDialogDebugNative = 1;
constexpr int kDialogTerminate = 2;
constexpr int kAssertYes = 0;

// The script that runs the current task, or null outside a run.
Script* RunningScript() {
  ScriptTask* task = GetCurrentScriptTask();
  return task ? task->running : nullptr;
}

// "Script \"name\" Line n" of the running script: the line of the instruction
// that called the native (pc has already moved past it), as a run-time
// error's box and call stack name it.
std::string ScriptPosition(Script& script) {
  FixedString name;
  script.FillImplicitName(name);
  char text[FixedString::kCapacity + 64];
  std::snprintf(text, sizeof(text), "Script \"%s\" Line %d", name.text, GetCurrentScriptTask()->GetLine(true));
  return text;
}

// The shell's clock as it stood at the first line logged in the current
// frame: every line of one frame shows one time, and the time moves on with
// the frames.
struct FrameClock {
  bool read = false;
  uint32 frame = 0;
  double seconds = 0.0;
};
FrameClock g_logClock;

double LogTime() {
  ShellServices& shell = GetShellServices();
  uint32 frame = shell.GetFrameCount();
  if (!g_logClock.read || g_logClock.frame != frame) g_logClock = {true, frame, shell.GetTimeSeconds()};
  return g_logClock.seconds;
}

void BreakOrGoOn(const char* what) {
  // A breakpoint trap without a debugger would end the game.
  if (!platform::BreakIntoDebugger()) LogPrintf("%s: no debugger is attached; the script goes on", what);
}

}  // namespace

void Log(const char* text) {
  text = text ? text : "";
  LogPrintfTo("script", "%.2f: %s", LogTime(), text);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void Alert(const char* text) { platform::AskUser("Script message", text ? text : "", "OK"); }

void Assert(bool condition, const char* text) {
  if (condition) return;
  Script* script = RunningScript();
  if (!script) {
    platform::AskUser("Assertion failed", "<unknown script and address>", "OK");
    return;
  }
  std::string message = ScriptPosition(*script) + "\n" + (text ? text : "") + "\nTerminate script?";
  if (platform::AskUser("Assertion failed", message, "Yes#No") == kAssertYes) script->SetState(SCRIPT_ERROR_PENDING);
}

void HardBreak() { BreakOrGoOn("HardBreak"); }

void CheckMemory() {}

void ResetLogClock() { g_logClock = {}; }

bool ScriptValidityHook(const char* message) {
  Script* script = RunningScript();
  if (!script) return false;
  std::string text = ScriptPosition(*script) + ": " + (message ? message : "") + "\n";
  int answer = platform::AskUser("Invalid parameter during script execution", text,
                                 "Debug script#Debug c++#Terminate script#Ignore");
  switch (answer) {
    case kDialogDebugScript:
      SetGamePaused(true);
      script->SetState(SCRIPT_DEBUG);
      break;
    case kDialogDebugNative:
      BreakOrGoOn("Debug c++");
      break;
    case kDialogTerminate:
      // The interpreter stops the task when the native returns.
      script->SetState(SCRIPT_ERROR_PENDING);
      break;
    default:  // Ignore, or the box was closed
      break;
  }
  return true;
}

}  // namespace script_library
