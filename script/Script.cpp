#include "script/Script.h"

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ValueType.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"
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

}  // namespace

Script::~Script() {
  if (GetCurrentScriptTask() == task.get() && task) SetCurrentScriptTask(nullptr);
  entityReferences.clear();
}

ClassType* Script::GetClass() const { return ClassRecord; }

void Script::SetProgram(std::shared_ptr<ScriptProgram> newProgram, int variableWords) {
  program = std::move(newProgram);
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
  // The run may have destroyed the task (an error outside play).
  if (task.get() == run && arguments && resultCount > 0 && run->data.GetSize() >= resultCount)
    run->data.PopWords(arguments, resultCount);
  return done;
}

bool Script::RunSlice(ScriptTask* runTask, int /*mode*/) {
  if (!runTask) return false;
  ScriptStepResult result = state == SCRIPT_DEBUG ? StepLine(*runTask, instructionLimit) : RunTask(*runTask, instructionLimit);
  switch (result) {
    case STEP_EXIT:
    case STEP_CONTINUE:
      return true;
    case STEP_SLEEP_FRAME:
      state = SCRIPT_SLEEPING;
      sleepDuration = 0.0f;
      sleptTime = 0.0f;
      return true;
    case STEP_SLEEP:
      sleepDuration = runTask->data.GetSize() > 0 ? WordToFloat(runTask->data.Pop()) : 0.0f;
      sleptTime = 0.0f;
      state = SCRIPT_SLEEPING;
      return true;
    case STEP_BREAKPOINT:
      GamePaused = true;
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
