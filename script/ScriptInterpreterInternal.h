#pragma once
// What the interpreter's one-instruction path and its execution-form loop
// share: how words name entities and texts, the check of text words handed
// to natives, and the end of a native call.
#include "core/Entity.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "script/Script.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptProgram.h"
#include "script/ScriptTask.h"
#include "script/ScriptType.h"

namespace script_vm {

// Room for the largest block of a native call: 16 arguments of the widest value.
constexpr int kMaxCallBlockWords = 1 + Signature::MaxArguments * 8;

inline Word EntityWord(Entity* entity) { return entity ? Word(uint32(entity->GetId())) : 0; }

inline Entity* EntityOfWord(Word word) { return dynamic_cast<Entity*>(FindObjectById(ObjectId(uint32(word)))); }

// A text that enters a script value stays valid as long as the pool keeps it.
Word PoolTextWord(Word word);

// The first string word among the typed words that names no script text, or -1.
template <typename TypeAt>
int ForgedText(const Word* words, int count, TypeAt typeAt) {
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    int type = typeAt(i);
    if (type == VT_STRING && !IsScriptText(words[offset])) return i;
    offset += ScriptTypeWords(type);
  }
  return -1;
}

// The result of a native call goes on top of the stack as the call left it:
// words the native pushed onto this task (a node woken from its own task
// pushes its slept time) stay below it. Reports what fails with task.pc after
// the call instruction.
__attribute__((always_inline)) inline ScriptStepResult FinishNativeCall(ScriptTask& task, const Word* block, int results) {
  if (task.abandoned) return STEP_EXIT;
  if (task.data.GetRoom() < results) {
    ReportRuntimeError(task, "Data stack overflow");
    return STEP_ERROR;
  }
  // A single result word, the common case, without a call.
  if (results == 1)
    *task.data.top = block[0];
  else
    MoveWords(task.data.top, block, results);
  task.data.top += results;
  return task.running && task.running->GetState() == SCRIPT_ERROR_PENDING ? STEP_ERROR : STEP_CONTINUE;
}

struct ExecRun {
  int count = 0;          // instructions counted so far
  bool finished = false;  // an instruction ran here whose result the caller takes
  ScriptStepResult result = STEP_CONTINUE;
};
// Runs the task's execution form from its pc while the ops run here. Leaves
// the task at the first instruction the caller must run one at a time, or,
// after a native call whose end the caller must see (it stopped the run, or
// changed the task or the code under it) or the return that ends the run,
// finished with that instruction's result: that instruction is not counted
// yet. run comes with the count so far and
// neither finished nor a result. (Filled in place: a returned record is put
// together on the stack and read back whole, which stalls the return.)
void RunExecForm(ScriptTask& task, int limit, ExecRun& run);

}  // namespace script_vm
