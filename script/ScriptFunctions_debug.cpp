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

// "Script \"name\" Line n" of the running script, where the task stands now.
std::string ScriptPosition(Script& script) {
  FixedString name;
  script.FillImplicitName(name);
  char text[FixedString::kCapacity + 64];
  std::snprintf(text, sizeof(text), "Script \"%s\" Line %d", name.text, GetCurrentScriptTask()->GetLine(false));
  return text;
}

void BreakOrGoOn(const char* what) {
  // A breakpoint trap without a debugger would end the game.
  if (!platform::BreakIntoDebugger()) LogPrintf("%s: no debugger is attached; the script goes on", what);
}

}  // namespace

void Log(const char* text) {
  text = text ? text : "";
  Script* script = RunningScript();
  LogErrorAt("script", script ? int(script->GetId()) : 0, "%s", text);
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
