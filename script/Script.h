#pragma once
// Script: the scene node that runs one script program. It shares the program
// of its file with every node naming that file, owns the variable block of the
// script's global and persist variables and at most one task, on which state
// functions run, sleep and resume frame after frame (Update). Signals on its
// input pins, named events and script methods called on it by name become
// calls of script functions. Script.cpp holds the run entry points the
// interpreter uses; Script_file.cpp the file, defaults and references;
// Script_update.cpp states, sleep, update and signals; Script_methods.cpp
// properties, methods, events and debug info; ScriptRegistration.cpp the
// class records and the editor's recompile commands.
//
// The program is a counted resource: each node holding it owns one reference,
// and its class is the program's per-script class "Script_<name>" (its
// persist variables are the node's properties, its functions the node's
// methods), or Script while the node has no program.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ObjectRef.h"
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
// A pending state change that only stops the task (PopAllStates during a run).
constexpr int kPendingStop = -2;

class Script : public Node {
 public:
  static ClassType* ClassRecord;

  Script() = default;
  ~Script() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  void GetPropertyValue(Property* property, void* value) override;
  void SetPropertyValue(Property* property, const void* value) override;
  void CallScriptMethod(ScriptFunction* function, Word* block) override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override;
  int GetNumOutputs() override;
  const char* GetInputName(int pin) override;
  const char* GetOutputName(int pin) override;
  void SetOutputTarget(int pin, const ObjectRef& target) override;
  ObjectRef GetOutputTarget(int pin) override;
  int GetDebugInfoCount() override { return 3; }
  std::string GetDebugInfo(int index) override;
  void OnReferenceChanged(IdObject* target, ObjectId newId) override;
  void Update(float timeStep, int mode) override;
  ResourceRef* GetMainResource() override;

  // --- the file (Script_file.cpp) ---
  // Binds the node to the program of the file (the same one for every node
  // naming it); an equal name (case ignored) changes nothing.
  void SetScriptFile(const char* fileName);
  // The file name relative to the base path; "" without a program.
  const char* GetScriptFile() const;
  // Finds "update", "property_changed" and the event functions in the program.
  void BindCallbacks();
  // Subscribes the node to "start" and "integrate" when its program has
  // functions of those names (dropping its earlier subscriptions to them).
  // A subscription holds the method of the node's class: a program that
  // rebuilds its class calls this on every node running it.
  void SubscribeEventFunctions();
  // One tracking reference per entity word of the block.
  void RebuildEntityReferences();
  int GetEntityReferenceCount() const { return int(entityReferences.size()); }
  // Writes the "default=" values of the variables into the block.
  void ApplyVariableDefaults();
  // A zero-filled block of words with the defaults; the old words copied over
  // its start when keep.
  void ResizeVariableBlock(int words, bool keep);
  int GetUpdateFunction() const { return updateFunction; }
  int GetPropertyChangedFunction() const { return propertyChangedFunction; }
  // The code address of the program's function of that name; -1 when none.
  int FindFunction(const char* name) const;

  // The "scriptstate" text (ScriptStateText.h): writing it gives the
  // variables and the task; reading restores them, the task only when the
  // whole text fits (logged otherwise), and leaves the node SLEEPING. The
  // last text written or read stays in the state-text buffer.
  const char* WriteScriptState();
  bool ReadScriptState(const char* text);
  const char* GetStateText() const { return stateText.c_str(); }

  // --- states (Script_update.cpp) ---
  // Pushes the argument words and a frame for the function on the task (made
  // when needed); RUNNING. Nothing without code or in ERROR.
  void StartFunction(int codeIndex, int argumentCount, const Word* arguments, bool outermost);
  // SLEEPING only: RUNNING, with the slept time pushed as the sleep's value,
  // where the sleep resumes (below a function that runs on the task meanwhile).
  void WakeUp();
  void GotoState(const char* name);
  void PushState(const char* name);
  void PopAllStates();
  void Call(const char* name);
  // The name of the state function the task stands in ("" when none).
  const char* GetCurrentState() const;
  // The symbol index of that function; -1 when none.
  int GetCurrentStateSymbol() const;

  // Binds the node to a program (one more reference of it; null binds none)
  // with a zero-filled variable block of variableWords words; the task and
  // any pending state go.
  void SetProgram(ScriptProgram* program, int variableWords);
  ScriptProgram* GetProgram() const { return program; }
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
  // The node may die during the run (its own code deletes it): the run then
  // ends after that instruction, false, and the node is not touched again.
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
  // Whether the node's task is being run now (also further up a call chain).
  bool IsRunning() const { return runDepth > 0; }

  // Event handlers (class subscriptions).
  void OnScriptChanged(Word* block);
  void OnNodeDeletion(Word* block);
  void OnPlay(Word* block);

 private:
  // The entity-valued words of the variables: each symbol's word offsets
  // (array elements included when withArrays).
  void ForEachEntityWord(bool withArrays, const std::function<void(Word&)>& visit);
  // The code address of input pin's signal function; -1 when none.
  int GetSignalInputAddress(int pin) const;
  // The block word of output pin's variable; null when none.
  Word* GetOutputWord(int pin);
  // Drops the program's reference and the subscriptions to its methods.
  void ReleaseProgram();

  // The events a node hears through the script functions of their names.
  static constexpr const char* kEventFunctionNames[] = {"start", "integrate"};

  ScriptProgram* program = nullptr;  // one counted reference
  std::vector<Word> variables;
  float sleepDuration = 0.0f;
  float sleptTime = 0.0f;
  // The task's data-stack size and call depth when it went to sleep.
  int sleepStackSize = -1;
  int sleepCallDepth = 0;
  ScriptState state = SCRIPT_READY;
  std::unique_ptr<ScriptTask> task;
  int pendingState = -1;
  std::vector<Word> pendingArguments;
  int instructionLimit = kDefaultInstructionLimit;
  int updateFunction = -1;
  int updateArgumentCount = 0;
  int propertyChangedFunction = -1;
  std::vector<std::unique_ptr<ObjectRef>> entityReferences;
  std::string stateText;
  // Runs of this node's task (RunSlice) in progress, nested ones included.
  int runDepth = 0;
  friend class ScriptRunScope;
};

// Marks a run of a node's task; tells whether the node died during it
// (Script.cpp).
class ScriptRunScope {
 public:
  explicit ScriptRunScope(Script* node);
  ~ScriptRunScope();
  ScriptRunScope(const ScriptRunScope&) = delete;
  ScriptRunScope& operator=(const ScriptRunScope&) = delete;
  bool NodeDied() const { return nodeDied; }

 private:
  friend class Script;
  Script* node;
  bool nodeDied = false;
};

// The program resource of the file, found in the resource registry (one more
// reference) or loaded; every node naming the file shares it. An empty name
// gives null; a missing file a program without code, marked missing.
ScriptProgram* GetScriptProgram(const char* fileName, const char* options);
// The first live Script (class instance order) whose program's script name is
// name, case ignored; nodes without a program are skipped.
Script* FindScriptByName(const char* name);
// The text of a ScriptState ("READY" .. "ERROR PENDING").
const char* GetScriptStateText(ScriptState state);
// Registers the class record "ScriptSystem" below Node: it shows the folder of
// included scripts and sets the compiler's search path whenever one is made.
// The class list registers it after the editor's dialog classes.
void RegisterScriptSystemClass();

// Registers the class record "Script" below Node with its properties, methods
// and event subscriptions, then the function library, the value types, the
// declaration blocks, the search path, the compiler's type system, the
// editor's two recompile commands and the resource extension "script".
void RegisterScriptClass();
// The editor commands 40043 "Recompile scripts" (every program reloaded) and
// 40045 "Recompile all scripts" (every program compiled with force); true
// when it took the command, which it does only with second argument 0.
bool RecompileScriptsCommand(int commandId, int secondArgument);
// The entity as a Script when its class is Script or derives from it; null otherwise.
Script* CastToScript(Entity* entity);
