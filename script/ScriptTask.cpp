#include "script/ScriptTask.h"

#include "script/Script.h"

namespace {

ScriptTask* g_currentTask = nullptr;

}  // namespace

ScriptTask* GetCurrentScriptTask() { return g_currentTask; }
void SetCurrentScriptTask(ScriptTask* task) { g_currentTask = task; }

ScriptTask::ScriptTask(Script* runningScript, int dataWords, int callFrames)
    : calls(callFrames), data(dataWords), running(runningScript), owner(runningScript) {}

void ScriptTask::Reset() {
  abandoned = false;
  data.Clear();
  calls.Clear();
  pc = kNoPc;
  running = owner;
}

bool ScriptTask::PushCallFrame(int target, bool outermost) {
  if (calls.IsFull()) return false;
  ScriptCallFrame& frame = calls.Push();
  frame.caller = running;
  frame.returnPc = pc;
  frame.function = target;
  frame.dataBase = data.GetSize();
  frame.outermost = outermost || pc == kNoPc;
  pc = target;
  return true;
}

bool ScriptTask::PopCallFrame() {
  ScriptCallFrame frame = calls.Pop();
  if (frame.caller) running = frame.caller;
  pc = frame.returnPc;
  return frame.outermost;
}

int ScriptTask::GetFrameDataBase(int index) const {
  return index >= 0 && index < calls.GetDepth() ? calls.FromTop(index).dataBase : 0;
}

int ScriptTask::GetFrameFunction(int index) const {
  return index >= 0 && index < calls.GetDepth() ? calls.FromTop(index).function : 0;
}

Script* ScriptTask::GetFrameScript(int index) const {
  return index >= 0 && index < calls.GetDepth() ? calls.FromTop(index).caller : nullptr;
}

int ScriptTask::GetLine(bool previousWord) const {
  ScriptProgram* program = running ? running->GetProgram() : nullptr;
  if (!program) return 0;
  return program->GetLineFromPc(previousWord ? pc - 1 : pc);
}
