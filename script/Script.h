#pragma once
// Script: the scene node that runs one script program. This is the part the
// interpreter works with: the shared program, the node's variable block, its
// task and state, the synchronous call of a script function (CallFunction),
// one run of the task (RunSlice), a state change requested by code
// (SetPendingState) and the rewriting of stored ids (RemapEntityIds). The
// node's properties, events, update and state text build on it.
#include <memory>
#include <string>
#include <vector>

#include "scene/Node.h"
#include "script/ScriptProgram.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptTask.h"

enum ScriptState {
  SCRIPT_READY = 0,
  SCRIPT_RUNNING = 1,
  SCRIPT_SLEEPING = 2,
  SCRIPT_STOPPED = 3,
  SCRIPT_DEBUG = 4,
  SCRIPT_ERROR = 5,
  SCRIPT_ERROR_PENDING = 6,
};

constexpr int kMaxPendingArguments = 32;

class Script : public Node {
 public:
  static ClassType* ClassRecord;

  Script() = default;
  ~Script() override;
  ClassType* GetClass() const override;

  // Binds the node to a program with a zero-filled variable block of
  // variableWords words; the task and any pending state go.
  void SetProgram(std::shared_ptr<ScriptProgram> program, int variableWords);
  ScriptProgram* GetProgram() const { return program.get(); }
  Word* GetVariables() { return variables.data(); }
  int GetVariableCount() const { return int(variables.size()); }

  ScriptState GetState() const { return state; }
  void SetState(ScriptState value) { state = value; }
  float GetSleepDuration() const { return sleepDuration; }

  ScriptTask* GetTask() const { return task.get(); }
  // The task, made with the program's stack size when there is none.
  ScriptTask* CreateTask();

  // Runs one script function synchronously: false unless the program has code
  // and the state is not ERROR. Pushes the argument words, a frame with the
  // outermost flag, runs the task as the current task; then, when arguments
  // were given and resultCount words are on the stack, pops the results into
  // arguments.
  bool CallFunction(int codeIndex, int mode, Word* arguments, int argumentCount, int resultCount);
  // Runs the task (one line in state DEBUG) and turns its stop into the state.
  bool RunSlice(ScriptTask* runTask, int mode);
  // Instructions one run may execute before it is stopped as an endless
  // loop (1,000,000 unless raised, as for long measurements).
  void SetInstructionLimit(int limit) { instructionLimit = limit > 0 ? limit : kDefaultInstructionLimit; }
  // Records a state function to start at the next update with at most 32
  // argument words (more are refused, logged).
  void SetPendingState(int codeIndex, int argumentCount, const Word* arguments);
  int GetPendingState() const { return pendingState; }
  const std::vector<Word>& GetPendingArguments() const { return pendingArguments; }
  // Rewrites the entity words that hold oldId (compared on their low 28 bits,
  // the top 4 bits of each word kept) in the variables and in the locals in
  // scope of the task's top frame.
  void RemapEntityIds(ObjectId oldId, ObjectId newId, ScriptTask* runTask);

 private:
  std::shared_ptr<ScriptProgram> program;
  std::vector<Word> variables;
  float sleepDuration = 0.0f;
  float sleptTime = 0.0f;
  ScriptState state = SCRIPT_READY;
  std::unique_ptr<ScriptTask> task;
  int pendingState = -1;
  std::vector<Word> pendingArguments;
  int instructionLimit = kDefaultInstructionLimit;
};

// Registers the class record "Script" below Node.
void RegisterScriptClass();
// The entity as a Script when its class is Script or derives from it; null otherwise.
Script* CastToScript(Entity* entity);
