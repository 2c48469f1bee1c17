// What a program does to the nodes that run it when it changes.
// RestartTasks: when a program's code is replaced or freed, every task that
// runs in it, will return into it or holds a function address of it starts
// again from nothing, and its node becomes READY. Tasks keep word indexes,
// never pointers into code, so after this nothing refers to the old code.
// ResubscribeNodes: when its class is rebuilt, the nodes' event
// subscriptions (which hold the class's methods) are made again.
#include "core/ClassType.h"
#include "core/Log.h"
#include "script/Script.h"
#include "script/ScriptProgram.h"
#include "script/ScriptTask.h"

namespace {

bool RunsIn(const Script* script, const ScriptProgram* program) { return script && script->GetProgram() == program; }

// The running script owns the pc and the top frame's function; each frame's
// caller owns its return pc and the function of the frame below it.
bool TaskUsesProgram(const ScriptTask& task, const ScriptProgram* program) {
  if (RunsIn(task.running, program) && (task.pc != kNoPc || task.GetCallDepth() > 0)) return true;
  for (int i = 0; i < task.GetCallDepth(); ++i)
    if (RunsIn(task.GetFrameScript(i), program)) return true;
  return false;
}

}  // namespace

void ScriptProgram::RestartTasks() {
  if (!Script::ClassRecord) return;
  int count = Script::ClassRecord->GetNumInstances();
  for (int i = 0; i < count; ++i) {
    Script* script = CastToScript(Script::ClassRecord->GetInstance(i));
    ScriptTask* task = script ? script->GetTask() : nullptr;
    if (!task || !TaskUsesProgram(*task, this)) continue;
    task->Reset();
    script->SetState(SCRIPT_READY);
    LogPrintf("Script '%s' restarted: its program was recompiled", script->GetName());
  }
}

void ScriptProgram::ResubscribeNodes() {
  if (!Script::ClassRecord) return;
  int count = Script::ClassRecord->GetNumInstances();
  for (int i = 0; i < count; ++i) {
    Script* script = CastToScript(Script::ClassRecord->GetInstance(i));
    if (RunsIn(script, this)) script->SubscribeEventFunctions();
  }
}
