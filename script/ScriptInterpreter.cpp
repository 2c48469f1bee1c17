#include "script/ScriptInterpreter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "scene/SceneGlobals.h"
#include "scene/ScenePhaseScope.h"
#include "script/Script.h"
#include "script/ScriptInterpreterInternal.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptType.h"

namespace script_vm {

Word PoolTextWord(Word word) {
  const char* text = WordToPointer<const char>(word);
  if (!text || StringPoolContains(text)) return word;
  return PointerToWord(StringPoolStore(text));
}

}  // namespace script_vm

namespace {

using namespace script_vm;

class Executor {
 public:
  explicit Executor(ScriptTask& t) : task(t), data(t.data) {}

  ScriptStepResult Run();

 private:
  ScriptStepResult Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Need(int words) { return data.GetSize() >= words; }
  bool Room(int words) { return data.GetRoom() >= words; }
  Word* At(int index) { return data.GetBase() + index; }
  int Top() { return data.GetSize(); }
  int FrameBase() { return task.GetCallDepth() ? task.calls.Top().dataBase : 0; }
  int32 Operand(int i) { return code[start + 1 + i]; }

  ScriptStepResult Variables(Script* owner, bool assign, int size, int addressIndex);
  ScriptStepResult Param(bool assign, int size);
  ScriptStepResult GetProperty();
  ScriptStepResult SetProperty(int size);
  ScriptStepResult TypeFunction(int32 word);
  ScriptStepResult GlobalCall(int id);
  ScriptStepResult LocalCall(int address);
  ScriptStepResult ExternalCall(int address, int paramSize, int returnSize);
  ScriptStepResult ClassCall(int methodId, int paramSize);
  ScriptStepResult Goto(int address);
  ScriptStepResult ExternalGoto(int address, int paramSize);
  ScriptStepResult Return(int paramSize, int returnSize);
  ScriptStepResult Breakpoint();
  ScriptStepResult AfterNative();
  ScriptStepResult PushResult(const Word* block, int results);

  ScriptTask& task;
  ScriptDataStack& data;
  ScriptProgram* program = nullptr;
  int32* code = nullptr;
  int codeSize = 0;
  int start = 0;
};

ScriptStepResult Executor::Fail(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  ReportRuntimeError(task, "%s", message);
  return STEP_ERROR;
}

ScriptStepResult Executor::Run() {
  program = task.running ? task.running->GetProgram() : nullptr;
  if (task.pc == kNoPc || !program || !program->HasCode())
    return Fail("Some weird bug in script system (to be fixed)");
  code = program->GetCode();
  codeSize = program->GetCodeSize();
  start = task.pc;
  if (start < 0 || start >= codeSize) return Fail("Program counter %d outside the code", start);
  int32 opcode = code[start];
  int length = GetInstructionLength(code, codeSize, start);
  task.pc = start + 1;
  if (opcode < 0 || opcode >= CMD_COUNT || length == 0)
    return Fail("Invalid command - maybe you need to recompile all scripts");
  task.pc = start + length;

  switch (opcode) {
    case CMD_PUSH_CONST_INT:
    case CMD_PUSH_CONST_FLOAT:
      if (!Room(1)) return Fail("Data stack overflow");
      // A float constant's bits stay in the low half; an int is sign-extended.
      data.Push(opcode == CMD_PUSH_CONST_INT ? IntToWord(Operand(0)) : Word(uint32(Operand(0))));
      return STEP_CONTINUE;
    case CMD_PUSH_CONST_STRING: {
      if (!Room(1)) return Fail("Data stack overflow");
      const char* text = program->GetStringConstant(start);
      data.Push(PointerToWord(text ? text : InternScriptText(reinterpret_cast<const char*>(code + start + 1))));
      return STEP_CONTINUE;
    }
    case CMD_POP: {
      int n = Operand(0);
      if (n >= 0 && !Need(n)) return Fail("Data stack underflow");
      if (n < 0 && -int64_t(n) > data.GetRoom()) return Fail("Data stack overflow");
      data.MoveTop(-n);
      return STEP_CONTINUE;
    }
    case CMD_DUPLICATE: {
      int n = Operand(0);
      if (n < 1) return STEP_CONTINUE;
      if (!Need(n)) return Fail("Data stack underflow");
      if (!Room(n)) return Fail("Data stack overflow");
      data.PushWords(data.top - n, n);
      return STEP_CONTINUE;
    }
    case CMD_CAST_INT_TO_FLOAT: {
      int first = Operand(0), casts = Operand(1);
      if (first < 0 || casts < 0 || int64_t(first) + casts > Top()) return Fail("Data stack underflow");
      for (Word* word = data.top - 1 - first - (casts - 1); word <= data.top - 1 - first && casts > 0; ++word)
        *word = FloatToWord(float(WordToInt(*word)));
      return STEP_CONTINUE;
    }
    case CMD_PUSH_SELF:
    case CMD_GET_PARENT:
    case CMD_PUSH_ROOT: {
      if (!Room(1)) return Fail("Data stack overflow");
      Entity* entity = opcode == CMD_PUSH_SELF ? static_cast<Entity*>(task.running)
                       : opcode == CMD_GET_PARENT ? static_cast<Entity*>(task.running->GetParent())
                                                  : static_cast<Entity*>(SceneRoot);
      data.Push(EntityWord(entity));
      return STEP_CONTINUE;
    }
    case CMD_ARRAY_LOOKUP: {
      int64_t arraySize = Operand(0), elementSize = Operand(1);
      if (arraySize < 0 || elementSize < 0 || arraySize * elementSize + 1 > Top())
        return Fail("Data stack underflow");
      int32 index = WordToInt(data.top[-1]);
      if (index < 0 || index >= arraySize)
        return Fail("Array index %d out of range (0..%d)", index, int(arraySize) - 1);
      Word* array = data.top - 1 - arraySize * elementSize;
      MoveWords(array, array + index * elementSize, elementSize);
      data.top = array + elementSize;
      return STEP_CONTINUE;
    }
    case CMD_ARRAY_INDEX: {
      if (!Need(2)) return Fail("Data stack underflow");
      // The address is checked by the variable or parameter access that uses it.
      uint32 address = uint32(data.top[-2]) + uint32(WordToInt(data.top[-1])) * uint32(Operand(0));
      data.top[-2] = IntToWord(int32(address));
      data.MoveTop(-1);
      return STEP_CONTINUE;
    }
    case CMD_LOOKUP_VAR:
    case CMD_ASSIGN_VAR:
      return Variables(task.running, opcode == CMD_ASSIGN_VAR, Operand(0), 0);
    case CMD_LOOKUP_EXT_VAR:
    case CMD_ASSIGN_EXT_VAR:
      return Variables(nullptr, opcode == CMD_ASSIGN_EXT_VAR, Operand(0), 1);
    case CMD_LOOKUP_PARAM:
    case CMD_ASSIGN_PARAM:
      return Param(opcode == CMD_ASSIGN_PARAM, Operand(0));
    case CMD_GET_PROPERTY:
      return GetProperty();
    case CMD_SET_PROPERTY:
      return SetProperty(Operand(0));
    case CMD_FUNCLIB_CALL:
      return TypeFunction(Operand(0));
    case CMD_GLOBAL_CALL:
      return GlobalCall(Operand(0));
    case CMD_LOCAL_CALL:
      return LocalCall(Operand(0));
    case CMD_EXTERNAL_CALL:
      return ExternalCall(Operand(0), Operand(1), Operand(2));
    case CMD_CLASS_CALL:
      return ClassCall(Operand(0), Operand(1));
    case CMD_JUMP:
    case CMD_JUMPIF:
    case CMD_JUMPIFNOT: {
      if (opcode != CMD_JUMP) {
        if (!Need(1)) return Fail("Data stack underflow");
        bool condition = data.Pop() != 0;
        if (condition != (opcode == CMD_JUMPIF)) return STEP_CONTINUE;
      }
      task.pc = int(int64_t(task.pc) + Operand(0));
      return STEP_CONTINUE;
    }
    case CMD_GOTO:
      return Goto(Operand(0));
    case CMD_EXTERNAL_GOTO:
      return ExternalGoto(Operand(0), Operand(1));
    case CMD_RETURN:
      return Return(Operand(0), Operand(1));
    case CMD_SLEEPFRAME:
      return STEP_SLEEP_FRAME;
    case CMD_SLEEP:
      return STEP_SLEEP;
    case CMD_EXIT:
      return STEP_EXIT;
    case CMD_BREAKPOINT:
      return Breakpoint();
  }
  return Fail("Invalid command - maybe you need to recompile all scripts");
}

// Variable access; addressIndex 1 means an entity word lies below the address.
ScriptStepResult Executor::Variables(Script* owner, bool assign, int size, int addressIndex) {
  if (size < 0) return Fail("Data stack underflow");
  int below = 1 + addressIndex + (assign ? size : 0);
  if (!Need(below)) return Fail("Data stack underflow");
  int base = Top() - below;  // the entity word, or the address word
  if (!owner) {
    Entity* entity = EntityOfWord(*At(base));
    if (!entity) return Fail("Entity is none");
    owner = CastToScript(entity);
    if (!owner) return Fail("Illegal external call (entity is not a script)");
  }
  int32 address = WordToInt(*At(base + addressIndex));
  if (address < 0 || int64_t(address) + size > owner->GetVariableCount())
    return Fail("Variable address %d outside the script's variables", address);
  Word* variable = owner->GetVariables() + address;
  if (assign) {
    MoveWords(variable, data.top - size, size);
    data.top = At(base);
    return STEP_CONTINUE;
  }
  if (!Room(size - 1 - addressIndex)) return Fail("Data stack overflow");
  data.top = At(base);
  data.PushWords(variable, size);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::Param(bool assign, int size) {
  if (size < 0 || !Need(1 + (assign ? size : 0))) return Fail("Data stack underflow");
  int offsetIndex = Top() - 1 - (assign ? size : 0);
  int32 offset = WordToInt(*At(offsetIndex));
  int64_t first = int64_t(FrameBase()) + offset;
  // The words must lie below the offset word (and below the value).
  if (first < 0 || first + size > offsetIndex) return Fail("Parameter offset %d outside the frame", offset);
  if (assign) {
    MoveWords(At(int(first)), data.top - size, size);
    data.top = At(offsetIndex);
    return STEP_CONTINUE;
  }
  if (!Room(size - 1)) return Fail("Data stack overflow");
  data.top = At(offsetIndex);
  data.PushWords(At(int(first)), size);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::GetProperty() {
  if (!Need(2)) return Fail("Data stack underflow");
  Entity* entity = EntityOfWord(data.top[-2]);
  if (!entity) return Fail("Entity is none");
  int id = WordToInt(data.top[-1]);
  ClassType* type = entity->GetClass();
  Property* property = type ? type->GetProperty(id) : nullptr;
  if (!property || !property->GetOwner() || !type->IsA(property->GetOwner()))
    return Fail("Entity is %s, does not have property id %d", type ? type->GetName() : "none", id);
  int size = ValueTypeSize(property->GetValueType());
  if (size > MaxRawValueWords || !Room(size - 2)) return Fail("Data stack overflow");
  Word value[MaxRawValueWords] = {};
  property->GetValue(entity, value);
  if (property->GetValueType() == VT_STRING) value[0] = PoolTextWord(value[0]);
  data.MoveTop(-2);
  data.PushWords(value, size);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::SetProperty(int size) {
  if (size < 0 || !Need(2 + size)) return Fail("Data stack underflow");
  int base = Top() - 2 - size;
  Entity* entity = EntityOfWord(*At(base));
  if (!entity) return Fail("Entity is none");
  int id = WordToInt(*At(base + 1));
  ClassType* type = entity->GetClass();
  Property* property = type ? type->GetProperty(id) : nullptr;
  if (!property || !property->GetOwner() || !type->IsA(property->GetOwner()))
    return Fail("Entity is %s, does not have property id %d", type ? type->GetName() : "none", id);
  if (size > MaxRawValueWords) return Fail("Data stack overflow");
  if (property->GetValueType() == VT_STRING && !IsScriptText(size > 0 ? *At(base + 2) : 0))
    return Fail("Invalid text for property %s", property->GetName());
  Word value[MaxRawValueWords] = {};
  MoveWords(value, At(base + 2), size);
  data.top = At(base);
  ObjectId before = entity->GetId();
  Script* running = task.running;
  {
    // The phase word says "a script sets a property" only while the setter runs.
    ScenePhaseScope phase(SCENEPHASE_SCRIPT_SETS_PROPERTY);
    property->SetValue(entity, value);
  }
  if (task.abandoned) return STEP_EXIT;
  if (std::strcmp(property->GetName(), "parent") == 0 && FindObjectById(before) != entity && running)
    running->RemapEntityIds(before, entity->GetId(), &task);
  return AfterNative();
}

ScriptStepResult Executor::AfterNative() {
  if (task.abandoned) return STEP_EXIT;
  return task.running && task.running->GetState() == SCRIPT_ERROR_PENDING ? STEP_ERROR : STEP_CONTINUE;
}

ScriptStepResult Executor::TypeFunction(int32 word) {
  int type = word >> 16, index = word & 0xFFFF;
  ScriptType* owner = GetScriptType(type);
  const ScriptTypeFunction* function = owner ? owner->GetFunction(index) : nullptr;
  if (!function || !function->native) return Fail("Invalid type function (type=%d,func_id=%d)", type, index);
  if (!Need(function->operandWords)) return Fail("Data stack underflow");
  if (!Room(function->resultWords - function->operandWords)) return Fail("Data stack overflow");
  const Signature& signature = function->signature;
  int forged = ForgedText(data.top - function->operandWords, 1 + signature.argumentCount,
                          [&](int i) { return i == 0 ? type : signature.argumentTypes[i - 1]; });
  if (forged >= 0) return Fail("Invalid text in operand %d", forged + 1);
  if (function->intrinsic != INTRINSIC_NONE)
    data.top = RunIntrinsic(function->intrinsic, data.top);
  else
    function->native(data);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::GlobalCall(int id) {
  ScriptFunction* function = GetGlobalFunction(id);
  if (!function) return Fail("Unknown global function id %d", id);
  int arguments = function->GetArgumentWords(), results = function->GetResultWords();
  if (!Need(arguments)) return Fail("Data stack underflow");
  if (!Room(results - arguments) || results >= kMaxCallBlockWords) return Fail("Data stack overflow");
  // The native's block has its result word before the arguments; on the stack
  // the result goes over the first argument, so the word below stays.
  Word* first = data.top - arguments;
  int forged = ForgedText(first, function->GetArgumentCount(), [&](int i) { return function->GetArgumentType(i); });
  if (forged >= 0) return Fail("Invalid text in argument %d", forged + 1);
  Word block[kMaxCallBlockWords] = {};
  MoveWords(block + 1, first, arguments);
  data.top = first;
  function->Call(nullptr, block);
  if (results == 1 && function->GetResultType() == VT_STRING) block[0] = PoolTextWord(block[0]);
  return PushResult(block, results);
}

ScriptStepResult Executor::PushResult(const Word* block, int results) { return FinishNativeCall(task, block, results); }

ScriptStepResult Executor::LocalCall(int address) {
  if (address < 0) return Fail("Unknown address of local call (function is referenced before declared)");
  if (!task.PushCallFrame(address, false)) return Fail("Call stack overflow");
  return STEP_CONTINUE;
}

ScriptStepResult Executor::ExternalCall(int address, int paramSize, int returnSize) {
  if (address < 0) return Fail("Unknown address of external call (included script maybe not loaded?)");
  if (paramSize < 0 || returnSize < 0 || !Need(paramSize + 1)) return Fail("Data stack underflow");
  int entityIndex = Top() - paramSize - 1;
  Entity* entity = EntityOfWord(*At(entityIndex));
  if (!entity) return Fail("Entity is none");
  Script* target = CastToScript(entity);
  if (!target) return Fail("Illegal external call (entity is not a script)");
  bool runsAtOnce = paramSize == 0 && returnSize == 0;
  if (!runsAtOnce && (!target->GetProgram() || !target->GetProgram()->HasCode()))
    return Fail("External call to script that is terminated or not compiled");
  if (!runsAtOnce && task.calls.IsFull()) return Fail("Call stack overflow");
  MoveWords(At(entityIndex), At(entityIndex + 1), paramSize);
  data.MoveTop(-1);
  if (runsAtOnce) {
    target->CallFunction(address, 0, nullptr, 0, 0);
    return task.abandoned ? STEP_EXIT : STEP_CONTINUE;
  }
  task.PushCallFrame(address, false);
  task.running = target;
  return STEP_CONTINUE;
}

ScriptStepResult Executor::ClassCall(int methodId, int paramSize) {
  if (paramSize < 0 || !Need(paramSize + 1)) return Fail("Data stack underflow");
  int entityIndex = Top() - paramSize - 1;
  Entity* entity = EntityOfWord(*At(entityIndex));
  if (!entity) return Fail("Entity is none");
  ClassType* type = entity->GetClass();
  ScriptFunction* method = type ? type->GetMethod(methodId) : nullptr;
  if (!method) return Fail("Entity is %s, does not have function id %d", type ? type->GetName() : "none", methodId);
  // The method reads exactly its own argument words from the stack.
  if (paramSize != method->GetArgumentWords())
    return Fail("Function id %d of %s takes %d argument words, not %d", methodId, type->GetName(),
                method->GetArgumentWords(), paramSize);
  // The block is the entity's word (word 0, which receives the result) and
  // the arguments, taken off the stack while the method runs.
  int results = method->GetResultWords();
  if (results >= kMaxCallBlockWords || paramSize >= kMaxCallBlockWords || entityIndex + results > data.GetCapacity())
    return Fail("Data stack overflow");
  Word* first = At(entityIndex);
  int forged = ForgedText(first + 1, method->GetArgumentCount(), [&](int i) { return method->GetArgumentType(i); });
  if (forged >= 0) return Fail("Invalid text in argument %d", forged + 1);
  Word block[kMaxCallBlockWords] = {};
  MoveWords(block, first, 1 + paramSize);
  data.top = first;
  method->Call(entity, block);
  if (results == 1 && method->GetResultType() == VT_STRING) block[0] = PoolTextWord(block[0]);
  return PushResult(block, results);
}

// A state change: both stacks are emptied and the state function starts as
// the outermost frame, with its parameter words (taken from the top of the
// old stack, zeros where it held fewer) below its frame base.
ScriptStepResult Executor::Goto(int address) {
  if (address < 0 || address >= codeSize) return Fail("Program counter %d outside the code", address);
  int parameters = program->GetParameterWords(address);
  if (parameters > data.GetCapacity()) return Fail("Data stack overflow");
  int kept = std::min(parameters, Top());
  MoveWords(At(parameters - kept), data.top - kept, kept);
  std::fill(At(0), At(parameters - kept), Word(0));
  data.top = At(parameters);
  task.calls.Clear();
  task.pc = kNoPc;
  task.PushCallFrame(address, true);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::ExternalGoto(int address, int paramSize) {
  if (!Need(1)) return Fail("Data stack underflow");
  Entity* entity = EntityOfWord(data.top[-1]);
  Script* target = entity ? CastToScript(entity) : nullptr;
  if (!target) return Fail("Illegal external goto (entity is not a script)");
  if (paramSize < 0 || !Need(paramSize + 1)) return Fail("Data stack underflow");
  if (paramSize > kMaxPendingArguments)
    return Fail("State change with %d argument words (at most %d)", paramSize, kMaxPendingArguments);
  data.MoveTop(-1);
  data.MoveTop(-paramSize);
  target->SetPendingState(address, paramSize, data.top);
  return STEP_CONTINUE;
}

ScriptStepResult Executor::Return(int paramSize, int returnSize) {
  if (paramSize < 0 || returnSize < 0 || !Need(paramSize + returnSize)) return Fail("Data stack underflow");
  if (task.GetCallDepth() == 0) return Fail("Return without a call");
  Word* result = data.top - returnSize;
  MoveWords(result - paramSize, result, returnSize);
  data.MoveTop(-paramSize);
  return task.PopCallFrame() ? STEP_EXIT : STEP_CONTINUE;
}

ScriptStepResult Executor::Breakpoint() {
  int record = program->FindBreakpoint(start);
  if (record < 0 || program->GetBreakpoint(record).savedWord == -1) return STEP_BREAKPOINT;
  ScriptBreakpoint& breakpoint = program->GetBreakpoint(record);
  code[start] = breakpoint.savedWord;
  task.pc = start;
  switch (breakpoint.mode) {
    case BREAKPOINT_DISARM:
      program->DropExecForm();
      return STEP_CONTINUE;
    case BREAKPOINT_RUN_AND_REARM: {
      ScriptStepResult result = ExecuteInstruction(task);
      code[start] = CMD_BREAKPOINT;
      return result;
    }
    case BREAKPOINT_STOP:
      return STEP_BREAKPOINT;
  }
  return Fail("Invalid command - maybe you need to recompile all scripts");
}

}  // namespace

ScriptStepResult ExecuteInstruction(ScriptTask& task) { return Executor(task).Run(); }

namespace {

bool g_runTaskStepwise = false;

// The report names the line of the instruction that reached the limit, which
// starts at start in the code of script: a jump it took has moved pc
// elsewhere. (A call or return into another script keeps the new pc.)
ScriptStepResult ReportInstructionLimit(ScriptTask& task, int start, const Script* script) {
  int pc = task.pc;
  if (start != kNoPc && task.running == script) task.pc = start + 1;
  ReportRuntimeError(task, "Infinite loop detected (million'th instruction reached)");
  task.pc = pc;
  return STEP_ERROR;
}

}  // namespace

void SetRunTaskStepwise(bool stepwise) { g_runTaskStepwise = stepwise; }

ScriptStepResult RunTask(ScriptTask& task, int instructionLimit) {
  if (g_runTaskStepwise) return RunTaskStepwise(task, instructionLimit);
  for (int count = 0;;) {
    // A pc outside the code (a finished call returns to the end) skips the
    // loop's setting up.
    const ScriptProgram* program = task.running ? task.running->GetProgram() : nullptr;
    bool inCode = program && task.pc >= 0 && task.pc < program->GetCodeSize();
    script_vm::ExecRun run;
    run.count = count;
    if (inCode) script_vm::RunExecForm(task, instructionLimit, run);
    count = run.count;
    // What the form finished (a native call, a return) leaves pc where the
    // report should take it from.
    int start = run.finished ? kNoPc : task.pc;
    const Script* script = task.running;
    ScriptStepResult result = run.finished ? run.result : ExecuteInstruction(task);
    if (++count >= instructionLimit) return ReportInstructionLimit(task, start, script);
    if (result != STEP_CONTINUE) return result;
  }
}

ScriptStepResult RunTaskStepwise(ScriptTask& task, int instructionLimit) {
  for (int count = 1;; ++count) {
    int start = task.pc;
    const Script* script = task.running;
    ScriptStepResult result = ExecuteInstruction(task);
    if (count >= instructionLimit) return ReportInstructionLimit(task, start, script);
    if (result != STEP_CONTINUE) return result;
  }
}

ScriptStepResult StepLine(ScriptTask& task, int instructionLimit) {
  int line = task.GetLine(false);
  for (int count = 1;; ++count) {
    int start = task.pc;
    const Script* script = task.running;
    ScriptStepResult result = ExecuteInstruction(task);
    if (result != STEP_CONTINUE) return result;
    if (task.GetLine(true) != line) return STEP_CONTINUE;
    // A loop within one line would otherwise never end the step.
    if (count >= instructionLimit) return ReportInstructionLimit(task, start, script);
  }
}
