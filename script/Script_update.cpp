// Script: the task's states (start, goto, push, pop, wake-up), the per-frame
// update and signals arriving on the input pins.
#include <cmath>

#include "core/Log.h"
#include "core/Signal.h"
#include "core/ValueType.h"
#include "script/Script.h"
#include "script/ScriptValueWords.h"

void Script::StartFunction(int codeIndex, int argumentCount, const Word* arguments, bool outermost) {
  if (!program || !program->HasCode() || state == SCRIPT_ERROR) return;
  ScriptTask* run = CreateTask();
  if (arguments && argumentCount > 0) {
    if (run->data.GetRoom() < argumentCount) {
      LogPrintf("Script::StartFunction: %d argument words do not fit the data stack", argumentCount);
      return;
    }
    run->data.PushWords(arguments, argumentCount);
  }
  if (!run->PushCallFrame(codeIndex, outermost)) {
    LogPrintf("Script::StartFunction: the call stack is full");
    return;
  }
  state = SCRIPT_RUNNING;
}

void Script::WakeUp() {
  if (state != SCRIPT_SLEEPING) return;
  state = SCRIPT_RUNNING;
  if (!task || task->data.GetRoom() <= 0) return;
  // A function run on the sleeping task (a signal, a method another script
  // called) may wake its own node: its words and frames stand above the
  // sleep's. The value goes in below them, where the sleep resumes, and
  // their frames move up with them, so both keep their words.
  int size = task->data.GetSize(), above = task->GetCallDepth() - sleepCallDepth;
  bool nested = above > 0 && sleepStackSize >= 0 && sleepStackSize <= size;
  for (int i = 0; nested && i < above; ++i) nested = task->calls.FromTop(i).dataBase >= sleepStackSize;
  if (!nested) {
    task->data.Push(FloatToWord(sleptTime));
    return;
  }
  Word* at = task->data.GetBase() + sleepStackSize;
  MoveWords(at + 1, at, size - sleepStackSize);
  *at = FloatToWord(sleptTime);
  task->data.MoveTop(1);
  for (int i = 0; i < above; ++i) ++task->calls.FromTop(i).dataBase;
}

void Script::GotoState(const char* name) {
  if (IsRunning()) {
    // The interpreter stands in the task: the change waits for the next update.
    int address = FindFunction(name);
    if (address >= 0) SetPendingState(address, 0, nullptr);
    return;
  }
  if (task) task->Reset();
  state = SCRIPT_READY;
  int address = FindFunction(name);
  if (address >= 0) StartFunction(address, 0, nullptr, false);
  // With nothing started the empty task runs nothing.
  if (state != SCRIPT_ERROR) state = SCRIPT_RUNNING;
}

void Script::PushState(const char* name) {
  int address = FindFunction(name);
  if (address < 0) return;
  // On a task being run the state runs at once, nested as a call.
  if (IsRunning())
    CallFunction(address, 0, nullptr, 0, 0);
  else
    StartFunction(address, 0, nullptr, false);
}

void Script::PopAllStates() {
  if (IsRunning()) {
    SetPendingState(kPendingStop, 0, nullptr);
    return;
  }
  if (task) task->Reset();
  state = SCRIPT_READY;
}

void Script::Call(const char* name) {
  int address = FindFunction(name);
  if (address >= 0) CallFunction(address, 0, nullptr, 0, 0);
}

int Script::GetCurrentStateSymbol() const {
  if (!task || !program) return -1;
  const SymbolTable& symbols = program->GetSymbols();
  for (int i = 0; i < task->GetCallDepth(); ++i) {
    // A frame's function runs in the script that was running above it: the
    // innermost frame's in the task's running script, the others in the
    // caller recorded one frame further in.
    const Script* owner = i == 0 ? task->running : task->GetFrameScript(i - 1);
    if (owner != this) continue;
    int index = symbols.FindSymbolByTypeAndAddress(VT_FUNCTION, task->GetFrameFunction(i));
    if (index >= 0 && (symbols.GetSymbol(index).functionFlags & SYMBOL_FUNCTION_STATE)) return index;
  }
  return -1;
}

const char* Script::GetCurrentState() const {
  int index = GetCurrentStateSymbol();
  return index < 0 ? "" : program->GetSymbols().GetSymbol(index).name.c_str();
}

void Script::Update(float timeStep, int mode) {
  if (state == SCRIPT_ERROR) return;
  if (pendingState >= 0 || pendingState == kPendingStop) {
    if (task) task->Reset();
    state = SCRIPT_READY;
    int start = pendingState;
    pendingState = -1;
    if (start >= 0) StartFunction(start, int(pendingArguments.size()), pendingArguments.data(), true);
    pendingArguments.clear();
  }
  if (task && (mode & 1) && task->GetCallDepth() > 0) {
    if (state == SCRIPT_SLEEPING) {
      sleptTime += timeStep;
      // A NaN duration never wakes.
      if (sleptTime >= sleepDuration) WakeUp();
    }
    if (state == SCRIPT_RUNNING) {
      ScriptTask* run = task.get();
      SetCurrentScriptTask(run);
      ScriptRunScope scope(this);
      RunSlice(run, 1);
      SetCurrentScriptTask(nullptr);
      if (scope.NodeDied()) return;
    }
  }
  if (updateFunction >= 0 && (mode == UPDATE_GAME || updateArgumentCount == 2) && state != SCRIPT_ERROR) {
    Word arguments[2] = {FloatToWord(timeStep), IntToWord(mode)};
    bool done = CallFunction(updateFunction, 0, arguments, updateArgumentCount, 0);
    if (!done && mode == UPDATE_EDITOR) state = SCRIPT_ERROR;
  }
}

void Script::ReceiveSignal(const Signal& signal) {
  if (!program) return;
  int pin = int(uint32(signal.target.GetId()) >> 28);
  if (pin >= GetNumInputs()) return;
  int address = GetSignalInputAddress(pin);
  if (address < 0) return;
  Word arguments[3] = {Word(uint32(signal.caller.GetId())), Word(uint32(signal.activator.GetId())),
                       FloatToWord(signal.value)};
  CallFunction(address, 0, arguments, 3, 0);
}
