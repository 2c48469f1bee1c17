// The run-time error report: the message, where the running script stopped
// and its call stack, shown in a choice box that can open the script's file.
#include <cstdio>
#include <string>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "platform/Dialogs.h"
#include "platform/OpenFile.h"
#include "script/Script.h"
#include "script/ScriptInterpreter.h"

namespace {

constexpr int kFunctionType = 13;

void AppendFormatted(std::string& text, const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  text += buffer;
}

// ", line %d\n", or ", pc %d\n" with the word index when the program has no lines.
void AppendPosition(std::string& text, const ScriptProgram* program, int word) {
  int line = program ? program->GetLineFromPc(word) : -word;
  if (line < 0)
    AppendFormatted(text, ", pc %d\n", word);
  else
    AppendFormatted(text, ", line %d\n", line);
}

}  // namespace

std::string FormatRuntimeError(ScriptTask& task, const char* message) {
  Script* running = task.running;
  ScriptProgram* program = running ? running->GetProgram() : nullptr;
  std::string text = "Script \"" + (program ? program->GetFileTitle() : std::string()) + "\"";
  int word = task.pc - 1;
  int line = program ? program->GetLineFromPc(word) : -word;
  if (line < 0)
    AppendFormatted(text, " prog-count %d\n", -line);
  else
    AppendFormatted(text, " line %d\n", line);
  text += "Runtime error \"" + std::string(message) + "\"\nScript (instance) is terminated.\n\nCallstack:\n";

  for (int i = 0; i < task.GetCallDepth(); ++i) {
    // Frame i runs in the script that frame i - 1 was called from.
    Script* script = i == 0 ? running : task.GetFrameScript(i - 1);
    ScriptProgram* scriptProgram = script ? script->GetProgram() : nullptr;
    if (script != running && scriptProgram) text += scriptProgram->GetFileTitle() + ".";
    int symbol = scriptProgram ? scriptProgram->GetSymbols().FindSymbolByTypeAndAddress(kFunctionType,
                                                                                         task.GetFrameFunction(i))
                               : -1;
    if (symbol >= 0)
      text += scriptProgram->GetSymbols().GetSymbol(symbol).name + "()";
    else
      text += "unknown function";
    // The innermost frame stands at the instruction that failed, as the line
    // above says: pc has moved past it. Each further frame at its call.
    int current = i == 0 ? word : task.calls.FromTop(i - 1).returnPc - 1;
    AppendPosition(text, scriptProgram, current);
  }
  return text;
}

int ReportRuntimeError(ScriptTask& task, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  std::string text = FormatRuntimeError(task, message);
  int button = platform::AskUser("Script Error!", text, "OK#Open script file");
  ScriptProgram* program = task.running ? task.running->GetProgram() : nullptr;
  if (button == 1 && program) {
    const char* file = program->GetFileName().c_str();
    LogPrintf("Opening resource file: '%s'", file);
    FixedString resolved;
    const char* path = file;
    if (FileSystem* fileSystem = FileSystem::Get()) path = fileSystem->ResolvePath(resolved, file).text;
    if (!platform::OpenInAssociatedProgram(path)) LogPrintf("Could not open '%s'", path);
    button = platform::AskUser("Script Error!", text, "OK");
  }
  return button;
}
