// The script debugger's model: code view, marks, status, call stack,
// script list and variables.
#include "editor/ScriptDebuggerModel.h"

#include <cstdio>
#include <memory>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/FixedString.h"
#include "core/ObjectRef.h"
#include "core/ReaderStream.h"
#include "core/ValueType.h"
#include "scene/ShellServices.h"
#include "script/Script.h"
#include "script/ScriptStateText.h"
#include "script/ScriptType.h"

namespace {

// The symbol type used by FunctionName to find the symbol at a frame's function address.
constexpr int kFunctionSymbolType = 13;

std::string Format(const char* format, int value) {
  char buffer[64];
  // Output longer than the 64-byte buffer is cut short by snprintf rather than overrunning it.
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The name of the function whose code starts at address in the program; null
// when its symbol table has none there.
const char* FunctionName(const ScriptProgram* program, int address) {
  if (!program) return nullptr;
  int index = program->GetSymbols().FindSymbolByTypeAndAddress(kFunctionSymbolType, address);
  // The returned pointer points into the symbol table's own string, so it lives only as long as
  // that program's table does.
  return index < 0 ? nullptr : program->GetSymbols().GetSymbol(index).name.c_str();
}

// The program frame i of the task runs in: the innermost one runs in the
// task's running script, every other one in the script that pushed the
// frame above it.
const ScriptProgram* FrameProgram(const ScriptTask& task, int frame) {
  Script* script = frame == 0 ? task.running : task.GetFrameScript(frame - 1);
  return script ? script->GetProgram() : nullptr;
}

ScriptDebuggerVariable MakeRow(const std::string& scope, const ScriptSymbol& symbol, const Word* block, int words) {
  // For an array, the element type names the row and the length is appended. An array of 4 whose
  // element type name is T shows as "T[4]", and a type with no name shows as "?".
  const char* type = TypeName(symbol.type == VT_ARRAY ? symbol.elementType : symbol.type);
  std::string typeText = type ? type : "?";
  if (symbol.type == VT_ARRAY) typeText += "[" + std::to_string(symbol.arrayLength) + "]";
  return {scope, symbol.name, typeText, ScriptVariableText(symbol, block, words)};
}

}  // namespace

// Drops the reference that ShowProgram took on the shown program.
ScriptDebuggerModel::~ScriptDebuggerModel() { ReleaseResource(shownProgram); }

void ScriptDebuggerModel::OnSelectionChanged(Entity* entity) {
  // A selection that is not a script leaves the view as it was.
  if (Script* script = CastToScript(entity)) Show(script);
}

Script* ScriptDebuggerModel::GetScript() const {
  if (!scriptId) return nullptr;
  // The script is kept only by id and looked up again on each call, so no pointer to it is held
  // between calls.
  return CastToScript(dynamic_cast<Entity*>(ObjectRef::FromId(scriptId).Get()));
}

void ScriptDebuggerModel::Show(Script* script) {
  // Showing the script that is already shown returns early. This keeps the included program that
  // Update may have followed into, while a null script still clears the view.
  if (script && script == GetScript()) return;
  scriptId = script ? script->GetId() : 0;
  ShowProgram(script ? script->GetProgram() : nullptr);
  ScriptTask* task = script ? script->GetTask() : nullptr;
  // Seeding the last task state and pc here makes the next Update report a change only if the task
  // appears, vanishes or moves.
  lastHadTask = task != nullptr;
  lastStamp = task ? task->pc : 0;
}

void ScriptDebuggerModel::ShowProgram(ScriptProgram* program) {
  // The new program is referenced before the old one is released, so showing the same program
  // again never drops its count to zero in between.
  if (program) program->AddRef();
  ReleaseResource(shownProgram);
  shownProgram = program;
  ReadSource();
}

void ScriptDebuggerModel::ReadSource() {
  lines.clear();
  FileSystem* fileSystem = FileSystem::Get();
  if (!shownProgram || !fileSystem) return;
  // Text mode turns CR LF into LF; an unreadable file leaves the view empty.
  std::unique_ptr<ReaderStream> stream(fileSystem->OpenRead(shownProgram->GetFileName().c_str(), 0));
  if (!stream) return;
  std::string line;
  while (!stream->Eof()) {
    line.clear();
    // A failed read stops the loop, and the lines read so far stay in the view.
    if (!stream->AppendUntil(line, '\n')) break;
    lines.push_back(line);
  }
}

bool ScriptDebuggerModel::Update() {
  Script* script = GetScript();
  ScriptTask* task = script ? script->GetTask() : nullptr;
  // The view follows the task into an included script's code.
  if (task && task->running) {
    ScriptProgram* running = task->running->GetProgram();
    if (running && running != shownProgram) ShowProgram(running);
  }
  int stamp = task ? task->pc : 0;
  // Presence of a task counts as well as the pc, so a task that appears with pc 0 still reports a
  // change even though the stamp is unchanged.
  bool changed = (task != nullptr) != lastHadTask || stamp != lastStamp;
  lastHadTask = task != nullptr;
  lastStamp = stamp;
  return changed;
}

int ScriptDebuggerModel::GetCurrentLine() const {
  Script* script = GetScript();
  ScriptTask* task = script ? script->GetTask() : nullptr;
  // There is no current line when the running code belongs to another program than the one shown,
  // since its line numbers would mark the wrong file.
  if (!task || !task->running || task->running->GetProgram() != shownProgram || task->pc < 0) return -1;
  // GetLine counts from 1 and the view from 0. A line outside the loaded source gives -1.
  int line = task->GetLine(false) - 1;
  return line >= 0 && line < GetLineCount() ? line : -1;
}

std::string ScriptDebuggerModel::GetMarks(int line) const {
  // Two columns: 'O' when a breakpoint maps to this line, '>' when this is the current line, and a
  // space otherwise.
  std::string marks = "  ";
  if (shownProgram && shownProgram->HasLineTable()) {
    for (int i = 0; i < shownProgram->GetBreakpointCount(); ++i)
      if (shownProgram->GetLineFromPc(shownProgram->GetBreakpoint(i).address) - 1 == line) marks[0] = 'O';
  }
  if (line >= 0 && line == GetCurrentLine()) marks[1] = '>';
  return marks;
}

bool ScriptDebuggerModel::ToggleBreakpoint(int line) {
  // Without a line table every line would name pc 0.
  if (!shownProgram || !shownProgram->HasLineTable() || line < 0 || line >= GetLineCount()) return false;
  // The view's 0-based line becomes the 1-based line the table expects. The breakpoint at that pc
  // is removed if present and added otherwise.
  int pc = shownProgram->GetPcFromLine(line + 1);
  if (shownProgram->FindBreakpoint(pc) >= 0)
    shownProgram->RemoveBreakpoint(pc);
  else
    shownProgram->AddBreakpoint(pc, BREAKPOINT_STOP);
  return true;
}

bool ScriptDebuggerModel::HasTask() const {
  Script* script = GetScript();
  return script && script->GetTask();
}

bool ScriptDebuggerModel::CanStep() const {
  Script* script = GetScript();
  // Stepping needs a live task and a script stopped in the DEBUG state.
  return script && script->GetTask() && script->GetState() == SCRIPT_DEBUG;
}

bool ScriptDebuggerModel::Step() {
  if (!CanStep()) return false;
  Script* script = GetScript();
  // A run in the DEBUG state is one source line; the node turns its stop
  // into its state as any run does.
  script->RunSlice(script->GetTask(), 0);
  return true;
}

// Resuming only clears the game pause; no script code runs here.
void ScriptDebuggerModel::Resume() { SetGamePaused(false); }

std::vector<std::string> ScriptDebuggerModel::GetStatusLines() const {
  Script* script = GetScript();
  ScriptProgram* program = script ? script->GetProgram() : nullptr;
  // The checks run in order, and the first failing one becomes the only status line.
  if (!program) return {"No script"};
  if (!program->HasCode()) return {"Script has been terminated"};
  if (program->GetSymbols().GetSymbolCount() == 0) return {"No symbol table"};
  FixedString name;
  std::vector<std::string> status;
  status.push_back(std::string("Script: ") + script->FillImplicitName(name));
  char buffer[96];
  // The code size is multiplied by 4 for the bytes figure, so 100 shows as 400 bytes.
  std::snprintf(buffer, sizeof buffer, "Codesize: %d bytes, %d lines", program->GetCodeSize() * 4, GetLineCount());
  status.push_back(buffer);
  status.push_back(Format("Stack size: %d", program->GetStackSize()));
  ScriptTask* task = script->GetTask();
  std::string state = "Status: ";
  if (!task) {
    state += "Not running";
  } else {
    ScriptProgram* running = task->running ? task->running->GetProgram() : nullptr;
    // While the task runs inside another program, that program's file is named before the
    // position.
    if (running && running != program) state += "External script \"" + running->GetFileName() + "\" ";
    int line = task->GetLine(false);
    if (line >= 0) state += Format("Line %d, ", line);
    state += Format("Program counter %d", task->pc);
  }
  status.push_back(state);
  return status;
}

std::vector<std::string> ScriptDebuggerModel::GetCallStack() const {
  std::vector<std::string> entries;
  Script* script = GetScript();
  ScriptTask* task = script ? script->GetTask() : nullptr;
  if (!task) return entries;
  // Frame 0 is the innermost. Frames whose function address has no symbol are left out, so the
  // list can be shorter than the call depth.
  for (int i = 0; i < task->GetCallDepth(); ++i)
    if (const char* name = FunctionName(FrameProgram(*task, i), task->GetFrameFunction(i)))
      entries.push_back(std::string(name) + "()");
  return entries;
}

std::vector<std::string> ScriptDebuggerModel::GetScriptList() const {
  std::vector<std::string> entries;
  if (!Script::ClassRecord) return entries;
  // Nodes of per-script classes may be listed under those classes: every
  // instance of the class tree counts.
  for (int i = 0; i < Script::ClassRecord->GetNumInstances(); ++i) {
    Entity* node = Script::ClassRecord->GetInstance(i);
    if (!node) continue;
    char prefix[32];
    ObjectId id = node->GetId();
    // The prefix shows the id's high and low 16 bits as four hex digits each: id 0x00120034 gives
    // "0012.0034  ". ChooseScript reads this prefix back.
    std::snprintf(prefix, sizeof prefix, "%04X.%04X  ", unsigned(id >> 16), unsigned(id & 0xFFFF));
    entries.push_back(prefix + node->GetDisplayName());
  }
  return entries;
}

bool ScriptDebuggerModel::ChooseScript(const std::string& entry) {
  unsigned high = 0, low = 0;
  // An entry that does not begin with two hex fields separated by '.' is refused.
  if (std::sscanf(entry.c_str(), "%04X.%04X", &high, &low) != 2) return false;
  // The two halves are masked and joined again: "0012.0034" gives 0x00120034.
  ObjectId id = ObjectId((high & 0xFFFF) << 16 | (low & 0xFFFF));
  Script* script = CastToScript(dynamic_cast<Entity*>(ObjectRef::FromId(id).Get()));
  if (!script) return false;
  Show(script);
  return true;
}

std::vector<ScriptDebuggerVariable> ScriptDebuggerModel::GetVariables() const {
  std::vector<ScriptDebuggerVariable> rows;
  Script* script = GetScript();
  ScriptProgram* program = script ? script->GetProgram() : nullptr;
  if (!program) return rows;
  const SymbolTable& symbols = program->GetSymbols();
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    // Script-level and persistent variables are read from the script's own variable block.
    if (symbol.kind == SYMBOL_VARIABLE || symbol.kind == SYMBOL_PERSISTENT)
      rows.push_back(MakeRow("script", symbol, script->GetVariables(), script->GetVariableCount()));
  }
  ScriptTask* task = script->GetTask();
  // Frame rows need a call frame in a running program; without one only the script-level rows are
  // returned.
  if (!task || task->GetCallDepth() == 0 || !task->running || !task->running->GetProgram()) return rows;
  // The innermost frame's parameters and the locals whose scope holds the pc.
  const ScriptProgram* running = task->running->GetProgram();
  const char* function = FunctionName(running, task->GetFrameFunction(0));
  std::string scope = function ? std::string(function) + "()" : "frame";
  const SymbolTable& frameSymbols = running->GetSymbols();
  int base = task->GetFrameDataBase(0);
  int pc = task->pc;
  for (int i = 0; i < frameSymbols.GetExpiredCount(); ++i) {
    const ScriptSymbol& symbol = frameSymbols.GetExpiredSymbol(i);
    // Locals come from the expired symbol list and are kept only while the pc lies in their scope,
    // both ends included.
    if (symbol.kind != SYMBOL_LOCAL || pc < symbol.scopeStart || pc > symbol.scopeEnd) continue;
    // Parameters lie below the frame base; words off the stack read as 0.
    ScriptSymbol onStack = symbol;
    // Symbol addresses are relative to the frame base: with base 40, an address of 3 reads word 43
    // of the task's data stack.
    onStack.address += base;
    rows.push_back(MakeRow(scope, onStack, task->data.GetBase(), task->data.GetSize()));
  }
  return rows;
}
