#include "script/Script.h"

#include <optional>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"
#include "script/ScriptInterpreter.h"

ClassType* Script::ClassRecord = nullptr;

namespace {

constexpr uint32 kIdMatchMask = 0x0FFFFFFF;  // the pin bits above stay with the word

void RemapWord(Word& word, ObjectId oldId, ObjectId newId) {
  uint32 value = uint32(word);
  if ((value & kIdMatchMask) != (uint32(oldId) & kIdMatchMask)) return;
  word = Word((value & ~kIdMatchMask) | (uint32(newId) & kIdMatchMask));
}

void RemapWords(Word* words, int available, const ScriptSymbol& symbol, int offset, ObjectId oldId,
                ObjectId newId) {
  int count = symbol.type == VT_ARRAY ? symbol.arrayLength : 1;
  int elementType = symbol.type == VT_ARRAY ? symbol.elementType : symbol.type;
  if (!IsEntityValueType(elementType)) return;
  for (int i = 0; i < count; ++i)
    if (offset + i >= 0 && offset + i < available) RemapWord(words[offset + i], oldId, newId);
}

// The runs of node tasks in progress (RunSlice, CallFunction, Update),
// innermost last. (Constant-initialised, so every run reaches it without the
// guard of a function's static.)
std::vector<ScriptRunScope*> g_activeRuns;
std::vector<ScriptRunScope*>& ActiveRuns() { return g_activeRuns; }
// Whether a node was buried since the graveyard was last cleared.
bool g_buried = false;

struct ProgramReleaser {
  void operator()(ScriptProgram* program) const { ReleaseResource(program); }
};

// What a node that died during a run leaves behind: the interpreter may still
// stand in the task, the program's code and the variables. Freed once no run
// is in progress.
struct Remains {
  std::unique_ptr<ScriptTask> task;
  std::unique_ptr<ScriptProgram, ProgramReleaser> program;
  std::vector<Word> variables;
};

std::vector<Remains>& Graveyard() {
  static std::vector<Remains> remains;
  return remains;
}

// Whether the task runs in, or will return into, the script's code.
bool TaskUses(const ScriptTask& task, const Script* script) {
  if (task.GetCallDepth() == 0) return false;
  if (task.running == script) return true;
  for (int i = 0; i < task.GetCallDepth(); ++i)
    if (task.GetFrameScript(i) == script) return true;
  return false;
}

// Tasks that are not being run but sleep in the dying script's code (an
// external call that slept) stop now, before their frames name a dead node.
// Tasks under a run are stopped by the run itself.
void StopTasksCallingInto(const Script* dying) {
  if (!Script::ClassRecord) return;
  for (int i = 0; i < Script::ClassRecord->GetNumInstances(); ++i) {
    Script* other = CastToScript(Script::ClassRecord->GetInstance(i));
    ScriptTask* task = other && other != dying && !other->IsRunning() ? other->GetTask() : nullptr;
    if (!task || task->abandoned || !TaskUses(*task, dying)) continue;
    LogPrintf("Script task stopped: the script it was calling into was deleted");
    task->Reset();
    other->SetState(SCRIPT_READY);
  }
}

}  // namespace

ScriptRunScope::ScriptRunScope(Script* runNode) : node(runNode) {
  ActiveRuns().push_back(this);
  ++node->runDepth;
  BeginStringPoolCutBatch();
}

ScriptRunScope::~ScriptRunScope() {
  EndStringPoolCutBatch();
  ActiveRuns().pop_back();
  if (!nodeDied) --node->runDepth;
  if (g_buried && ActiveRuns().empty()) {
    Graveyard().clear();
    g_buried = false;
  }
}

Script::~Script() {
  bool underARun = false;
  for (ScriptRunScope* run : ActiveRuns()) {
    if (run->node == this) {
      run->nodeDied = true;
      underARun = true;
      continue;
    }
    // Another node's task that stands in this script's code (an external call
    // in progress) would go on in a dead node: it stops.
    ScriptTask* other = run->nodeDied ? nullptr : run->node->GetTask();
    if (other && !other->abandoned && TaskUses(*other, this)) {
      LogPrintf("Script task stopped: the script it was calling into was deleted");
      other->abandoned = true;
      underARun = true;
    }
  }
  StopTasksCallingInto(this);
  if (task && GetCurrentScriptTask() == task.get() && !underARun) SetCurrentScriptTask(nullptr);
  if (underARun) {
    if (task) task->abandoned = true;
    g_buried = true;
    Graveyard().push_back({std::move(task), std::unique_ptr<ScriptProgram, ProgramReleaser>(program),
                           std::move(variables)});
    program = nullptr;
  }
  ReleaseProgram();
  entityReferences.clear();
}

ClassType* Script::GetClass() const {
  // The per-script class while it hangs below this class (not after a reset
  // of the class table detached it).
  ClassType* own = program ? program->GetScriptClass() : nullptr;
  return own && ClassRecord && own->GetParent() == ClassRecord ? own : ClassRecord;
}

ResourceRef* Script::GetMainResource() { return program; }

void Script::ReleaseProgram() {
  if (!program) return;
  // The subscriptions hold methods of the program's class, which may go with it.
  for (const char* event : kEventFunctionNames) UnsubscribeFromEvent(event, this);
  ScriptProgram* old = program;
  program = nullptr;
  old->Release();
}

void Script::SetProgram(ScriptProgram* newProgram, int variableWords) {
  if (newProgram) newProgram->AddRef();
  ReleaseProgram();
  program = newProgram;
  variables.assign(size_t(variableWords > 0 ? variableWords : 0), 0);
  task.reset();
  pendingState = -1;
  pendingArguments.clear();
  state = SCRIPT_READY;
}

ScriptTask* Script::CreateTask() {
  if (!task) {
    int size = program ? program->GetStackSize() : kDefaultScriptStackSize;
    task = std::make_unique<ScriptTask>(this, size, size);
  }
  return task.get();
}

bool Script::CallFunction(int codeIndex, int mode, Word* arguments, int argumentCount, int resultCount) {
  if (!program || !program->HasCode() || state == SCRIPT_ERROR) return false;
  ScriptRunScope scope(this);
  ScriptTask* run = CreateTask();
  if (arguments && argumentCount > 0) {
    if (run->data.GetRoom() < argumentCount) {
      LogPrintf("Script::CallFunction: %d argument words do not fit the data stack", argumentCount);
      return false;
    }
    run->data.PushWords(arguments, argumentCount);
  }
  if (!run->PushCallFrame(codeIndex, true)) {
    LogPrintf("Script::CallFunction: the call stack is full");
    return false;
  }
  ScriptTask* previous = GetCurrentScriptTask();
  SetCurrentScriptTask(run);
  bool done = RunSlice(run, mode);
  SetCurrentScriptTask(previous);
  if (scope.NodeDied()) return false;
  // The run may have destroyed the task (an error outside play).
  if (task.get() == run && arguments && resultCount > 0 && run->data.GetSize() >= resultCount)
    run->data.PopWords(arguments, resultCount);
  return done;
}

bool Script::RunSlice(ScriptTask* runTask, int /*mode*/) {
  if (!runTask) return false;
  // The run this node's caller holds (CallFunction, Update) serves as this
  // one's: a second would only be pushed and popped again.
  std::vector<ScriptRunScope*>& runs = ActiveRuns();
  std::optional<ScriptRunScope> own;
  if (runs.empty() || runs.back()->node != this) own.emplace(this);
  const ScriptRunScope& scope = own ? *own : *runs.back();
  ScriptStepResult result = state == SCRIPT_DEBUG ? StepLine(*runTask, instructionLimit) : RunTask(*runTask, instructionLimit);
  if (scope.NodeDied()) return false;
  if (runTask->abandoned) {
    // A script this task called into died: the task stops.
    runTask->Reset();
    state = SCRIPT_READY;
    return false;
  }
  switch (result) {
    case STEP_EXIT:
    case STEP_CONTINUE:
      return true;
    case STEP_SLEEP_FRAME:
    case STEP_SLEEP:
      sleepDuration = 0.0f;
      if (result == STEP_SLEEP && runTask->data.GetSize() > 0) sleepDuration = WordToFloat(runTask->data.Pop());
      sleptTime = 0.0f;
      sleepStackSize = runTask->data.GetSize();
      sleepCallDepth = runTask->GetCallDepth();
      state = SCRIPT_SLEEPING;
      return true;
    case STEP_BREAKPOINT:
      SetGamePaused(true);
      state = SCRIPT_DEBUG;
      SendEvent("selectnode", this, true);  // the debugger shows the node that stopped
      return true;
    case STEP_ERROR:
      // "Terminate script" in the error dialog, or a failed assert answered
      // Yes: the task stops where it is and the node stays in ERROR PENDING,
      // so its "update" still runs.
      if (state == SCRIPT_ERROR_PENDING) return false;
      if (runTask->GetCallDepth() == 0 && !GamePlaying) {
        state = SCRIPT_READY;
        if (task.get() == runTask) {
          if (GetCurrentScriptTask() == runTask) SetCurrentScriptTask(nullptr);
          task.reset();
        }
      } else {
        state = SCRIPT_ERROR;
      }
      return false;
  }
  return false;
}

void Script::SetPendingState(int codeIndex, int argumentCount, const Word* arguments) {
  if (argumentCount < 0 || argumentCount > kMaxPendingArguments) {
    LogPrintf("Script::SetPendingState: %d argument words refused (at most %d)", argumentCount,
              kMaxPendingArguments);
    return;
  }
  pendingState = codeIndex;
  pendingArguments.assign(arguments, arguments + (arguments ? argumentCount : 0));
}

void Script::RemapEntityIds(ObjectId oldId, ObjectId newId, ScriptTask* runTask) {
  if (!program) return;
  const SymbolTable& symbols = program->GetSymbols();
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind == SYMBOL_VARIABLE || symbol.kind == SYMBOL_PERSISTENT)
      RemapWords(variables.data(), GetVariableCount(), symbol, symbol.address, oldId, newId);
  }
  if (!runTask) runTask = task.get();
  if (!runTask || runTask->GetCallDepth() == 0) return;
  int base = runTask->GetFrameDataBase(0);
  int pc = runTask->pc;
  for (int i = 0; i < symbols.GetExpiredCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetExpiredSymbol(i);
    if (symbol.kind != SYMBOL_LOCAL || pc < symbol.scopeStart || pc > symbol.scopeEnd) continue;
    // Only words that lie on the stack are rewritten.
    RemapWords(runTask->data.GetBase(), runTask->data.GetSize(), symbol, base + symbol.address, oldId, newId);
  }
}

Script* CastToScript(Entity* entity) {
  if (!entity || !Script::ClassRecord) return nullptr;
  return entity->CastToClass(Script::ClassRecord) ? dynamic_cast<Script*>(entity) : nullptr;
}
