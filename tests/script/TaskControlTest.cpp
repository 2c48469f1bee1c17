// Calls between scripts and into classes, state changes, breakpoints, line
// steps and the Script node's run entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/ClassType.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "scene/SceneGlobals.h"
#include "script/VmFixture.h"
#include "script/WordLiterals.h"

namespace {

using Words = std::vector<Word>;

// A node class with one property and one method, recording the phase word its
// setter saw.
class Probe : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int GetLevel() const { return level; }
  void SetLevel(int value) {
    level = value;
    phaseInSetter = ScenePhase;
  }
  int Add(int a, int b) { return a + b + level; }
  // Methods that push a word onto the task that called them, as a node woken
  // from its own task does.
  void PushMark() { GetCurrentScriptTask()->data.Push(IntToWord(77)); }
  int MarkAndAdd(int a, int b) {
    PushMark();
    return a + b;
  }
  int level = 0;
  int phaseInSetter = -1;
};
ClassType* Probe::ClassRecord = nullptr;

int IdOf(ClassType* type, const char* name, bool method) {
  int count = method ? type->GetNumMethods() : type->GetNumProperties();
  for (int i = 0; i < count; ++i) {
    const char* found = method ? type->GetMethod(i)->GetName() : type->GetProperty(i)->GetName();
    if (std::strcmp(found, name) == 0) return i;
  }
  return -1;
}

class TaskControlTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    auto* type = new ClassType("Probe", nullptr, &Probe::ClassRecord);
    Probe::ClassRecord = type;
    type->SetParent(Node::ClassRecord);
    type->AddProperty("level", new IntProperty, Getter<&Probe::GetLevel>, Setter<&Probe::SetLevel>);
    type->AddMethod("Add(int,int):int", Native<&Probe::Add>, FUNCTION_SCRIPT_METHOD);
    type->AddMethod("PushMark()", Native<&Probe::PushMark>, FUNCTION_SCRIPT_METHOD);
    type->AddMethod("MarkAndAdd(int,int):int", Native<&Probe::MarkAndAdd>, FUNCTION_SCRIPT_METHOD);
    probe = new Probe;
    probe->SetId(MakeObjectId(0, 300));
  }
  void TearDown() override {
    delete probe;
    VmTest::TearDown();
  }
  Word ProbeId() const { return Word(uint32(probe->GetId())); }
  Probe* probe = nullptr;
};

TEST_F(TaskControlTest, PropertiesAndClassCallsThroughTheEntitysClass) {
  int level = IdOf(Probe::ClassRecord, "level", false);
  int add = IdOf(Probe::ClassRecord, "Add", true);
  ASSERT_GE(level, 0);
  ASSERT_GE(add, 0);
  ScenePhase = 2;
  Script* script = MakeScript({CMD_SET_PROPERTY, 1, CMD_GET_PROPERTY, CMD_CLASS_CALL, add, 2, CMD_EXIT});
  ScriptTask& task = Start(script, 0, {I(5), ProbeId(), I(level), I(40)});
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(probe->level, 40);
  EXPECT_EQ(probe->phaseInSetter, 6);
  EXPECT_EQ(ScenePhase, 2);  // only around the setter
  EXPECT_EQ(Stack(task), (Words{I(5)}));

  for (Word word : {ProbeId(), I(level)}) task.data.Push(word);
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(Stack(task), (Words{I(5), I(40)}));

  task.data.Clear();
  for (Word word : {I(9), ProbeId(), I(1), I(2)}) task.data.Push(word);
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(Stack(task), (Words{I(9), I(43)}));
  ScenePhase = 0;
}

TEST_F(TaskControlTest, ExternalCallRunsTheCalleeOnTheCallersStacksWithItsVariables) {
  // enemy: at 1, the function Hit(int) adds its argument to variable 0 and returns it.
  Script* enemy = MakeScript({CMD_EXIT, CMD_PUSH_CONST_INT, 0, CMD_PUSH_CONST_INT, 0, CMD_LOOKUP_VAR, 1,
                              CMD_PUSH_CONST_INT, -1, CMD_LOOKUP_PARAM, 1, CMD_FUNCLIB_CALL, (VT_INT << 16) | 12,
                              CMD_ASSIGN_VAR, 1, CMD_PUSH_CONST_INT, 0, CMD_LOOKUP_VAR, 1, CMD_RETURN, 1, 1},
                             2, "enemy.script");
  enemy->GetVariables()[0] = I(100);
  Script* main = MakeScript({CMD_EXTERNAL_CALL, 1, 1, 1, CMD_EXIT});
  ScriptTask& task = Start(main, 0, {I(7), Word(uint32(enemy->GetId())), I(5)});
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(task.running, enemy);
  EXPECT_EQ(Stack(task), (Words{I(7), I(5)}));
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(task.running, main);
  EXPECT_EQ(Stack(task), (Words{I(7), I(105)}));
  EXPECT_EQ(enemy->GetVariables()[0], I(105));
  EXPECT_EQ(enemy->GetTask(), nullptr);  // ran on the caller's task
}

TEST_F(TaskControlTest, ExternalCallWithoutWordsRunsOnTheCalleesOwnTask) {
  Script* other = MakeScript({CMD_PUSH_CONST_INT, 0, CMD_PUSH_CONST_INT, 8, CMD_ASSIGN_VAR, 1, CMD_RETURN, 0, 0});
  Script* main = MakeScript({CMD_EXTERNAL_CALL, 0, 0, 0, CMD_EXIT});
  ScriptTask& task = Start(main, 0, {Word(uint32(other->GetId()))});
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(other->GetVariables()[0], I(8));
  EXPECT_NE(other->GetTask(), nullptr);
  EXPECT_EQ(task.data.GetSize(), 0);
}

int32 SumGlobal(int32 a, int32 b) { return a + b; }
int32 MarkAndDouble(int32 a) {
  GetCurrentScriptTask()->data.Push(IntToWord(77));
  return 2 * a;
}
void MarkGlobal() { GetCurrentScriptTask()->data.Push(IntToWord(77)); }

// What each call instruction does to the stack, with natives that push onto
// the calling task: their words stay and the result goes on top of them. The
// inline loop of RunTask and the one-instruction path agree.
TEST_F(TaskControlTest, StackEffectsOfTheCallInstructions) {
  RegisterGlobalFunction(new ScriptFunction("SumGlobal(int,int):int", nullptr, Native<&SumGlobal>));
  RegisterGlobalFunction(new ScriptFunction("MarkAndDouble(int):int", nullptr, Native<&MarkAndDouble>));
  RegisterGlobalFunction(new ScriptFunction("MarkGlobal()", nullptr, Native<&MarkGlobal>));
  const int32 sum = kFirstTestGlobal, markAndDouble = kFirstTestGlobal + 1, markGlobal = kFirstTestGlobal + 2;
  const int32 add = IdOf(Probe::ClassRecord, "Add", true), mark = IdOf(Probe::ClassRecord, "PushMark", true),
              markAndAdd = IdOf(Probe::ClassRecord, "MarkAndAdd", true);
  ASSERT_GE(std::min({add, mark, markAndAdd}), 0);
  const Word probeWord = ProbeId();
  const int32 probeInt = int32(uint32(probeWord));
  // Another script: at 1, a function of one int that returns it plus one.
  Script* callee = MakeScript({CMD_EXIT, CMD_PUSH_CONST_INT, -1, CMD_LOOKUP_PARAM, 1, CMD_PUSH_CONST_INT, 1,
                               CMD_FUNCLIB_CALL, (VT_INT << 16) | 12, CMD_RETURN, 1, 1},
                              1, "callee.script");
  const Word calleeWord = Word(uint32(callee->GetId()));
  struct Case {
    const char* name;
    std::vector<int32> code;  // followed by CMD_EXIT
    Words before, after;
  } cases[] = {
      {"global call", {CMD_GLOBAL_CALL, sum}, {I(9), I(20), I(22)}, {I(9), I(42)}},
      {"global call that pushes", {CMD_GLOBAL_CALL, markAndDouble}, {I(9), I(5)}, {I(9), I(77), I(10)}},
      {"void global call that pushes", {CMD_GLOBAL_CALL, markGlobal}, {I(9)}, {I(9), I(77)}},
      {"class call", {CMD_CLASS_CALL, add, 2}, {I(9), probeWord, I(1), I(2)}, {I(9), I(3)}},
      {"class call that pushes", {CMD_CLASS_CALL, markAndAdd, 2}, {I(9), probeWord, I(1), I(2)}, {I(9), I(77), I(3)}},
      {"void class call that pushes", {CMD_CLASS_CALL, mark, 0}, {I(9), probeWord}, {I(9), I(77)}},
      {"class calls in a row",
       {CMD_CLASS_CALL, mark, 0, CMD_PUSH_CONST_INT, probeInt, CMD_PUSH_CONST_INT, 3, CMD_PUSH_CONST_INT, 4,
        CMD_CLASS_CALL, add, 2},
       {probeWord},
       {I(77), I(7)}},
      {"type function", {CMD_FUNCLIB_CALL, (VT_INT << 16) | 12}, {I(9), I(2), I(40)}, {I(9), I(42)}},
      {"local call and return",
       {CMD_LOCAL_CALL, 4, CMD_JUMP, 5, CMD_PUSH_CONST_INT, 4, CMD_RETURN, 1, 1},
       {I(9), I(5)},
       {I(9), I(4)}},
      // The return counts the pushed word among the function's own words: the
      // stack ends one word higher, with the parameter left in place of it.
      {"local call to a function whose class call pushes",
       {CMD_LOCAL_CALL, 4, CMD_JUMP, 14, CMD_PUSH_CONST_INT, probeInt, CMD_PUSH_CONST_INT, 6, CMD_PUSH_CONST_INT,
        -1, CMD_LOOKUP_PARAM, 1, CMD_CLASS_CALL, markAndAdd, 2, CMD_RETURN, 1, 1},
       {I(9), I(1)},
       {I(9), I(1), I(7)}},
      {"external call with words", {CMD_EXTERNAL_CALL, 1, 1, 1}, {I(9), calleeWord, I(5)}, {I(9), I(6)}},
      {"external call without words", {CMD_EXTERNAL_CALL, 0, 0, 0}, {I(9), calleeWord}, {I(9)}},
  };
  for (const Case& c : cases) {
    for (bool stepwise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (stepwise ? ", stepwise" : ", inline loop"));
      std::vector<int32> code = c.code;
      code.push_back(CMD_EXIT);
      Script* script = MakeScript(code);
      ScriptTask& task = Start(script, 0, {});
      for (Word word : c.before) task.data.Push(word);
      ScriptTask* previous = GetCurrentScriptTask();
      SetCurrentScriptTask(&task);
      EXPECT_EQ(stepwise ? RunTaskStepwise(task, 1000) : RunTask(task, 1000), STEP_EXIT);
      SetCurrentScriptTask(previous);
      EXPECT_EQ(Stack(task), c.after);
      EXPECT_EQ(task.running, script);
      EXPECT_EQ(task.GetCallDepth(), 1);
      scripts.pop_back();
    }
  }
}

TEST_F(TaskControlTest, GotoKeepsTheStatesArgumentsBelowItsFrameBase) {
  // State Walk(int speed, float time) at 3: its parameters, from its symbols.
  Script* script = MakeScript({CMD_GOTO, 3, CMD_EXIT, CMD_PUSH_CONST_INT, -2, CMD_LOOKUP_PARAM, 1, CMD_EXIT});
  SymbolTable& symbols = script->GetProgram()->GetSymbols();
  symbols.AddSymbol("Walk", nullptr, 13, SYMBOL_VARIABLE, 3);
  symbols.EnterScope();
  symbols.GetSymbol(symbols.AddSymbol("speed", nullptr, VT_INT, SYMBOL_LOCAL, -2)).scopeStart = 3;
  symbols.GetSymbol(symbols.AddSymbol("time", nullptr, VT_FLOAT, SYMBOL_LOCAL, -1)).scopeStart = 3;
  symbols.LeaveScope();
  ASSERT_EQ(script->GetProgram()->GetParameterWords(3), 2);

  ScriptTask& task = Start(script, 0, {I(1), I(2), I(12), F(0.5f)});
  task.PushCallFrame(0, false);  // a deeper call that the state change abandons
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(task.GetCallDepth(), 1);
  EXPECT_EQ(task.GetFrameDataBase(0), 2);
  EXPECT_EQ(Stack(task), (Words{I(12), F(0.5f)}));
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(Stack(task), (Words{I(12), F(0.5f), I(12)}));

  // A goto with fewer words on the stack than parameters zero-fills the rest.
  ScriptTask& bare = Start(script, 0, {I(33)});
  EXPECT_EQ(ExecuteInstruction(bare), STEP_CONTINUE);
  EXPECT_EQ(Stack(bare), (Words{0, I(33)}));
}

TEST_F(TaskControlTest, ExternalGotoHandsItsArgumentsToTheTarget) {
  Script* target = MakeScript({CMD_EXIT});
  Script* script = MakeScript({CMD_EXTERNAL_GOTO, 12, 2, CMD_EXIT});
  ScriptTask& task = Start(script, 0, {I(5), I(6), I(7), Word(uint32(target->GetId()))});
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(Stack(task), (Words{I(5)}));
  EXPECT_EQ(target->GetPendingState(), 12);
  EXPECT_EQ(target->GetPendingArguments(), (Words{I(6), I(7)}));
}

TEST_F(TaskControlTest, BreakpointModes) {
  std::vector<int32> code = {CMD_PUSH_CONST_INT, 1, CMD_PUSH_CONST_INT, 2, CMD_EXIT};
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Script* script = MakeScript(code);
    ScriptProgram* program = script->GetProgram();
    program->AddBreakpoint(2, mode);
    EXPECT_EQ(program->GetCode()[2], CMD_BREAKPOINT);
    ScriptTask& task = Start(script);
    EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
    ScriptStepResult result = ExecuteInstruction(task);
    if (mode == 0) {
      EXPECT_EQ(result, STEP_CONTINUE);
      EXPECT_EQ(task.pc, 2);
      EXPECT_EQ(program->GetCode()[2], CMD_PUSH_CONST_INT);  // disarmed
      EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
      EXPECT_EQ(Stack(task), (Words{I(1), I(2)}));
    } else if (mode == 1) {
      EXPECT_EQ(result, STEP_CONTINUE);
      EXPECT_EQ(Stack(task), (Words{I(1), I(2)}));
      EXPECT_EQ(task.pc, 4);
      EXPECT_EQ(program->GetCode()[2], CMD_BREAKPOINT);  // still armed
    } else {
      EXPECT_EQ(result, STEP_BREAKPOINT);
      EXPECT_EQ(task.pc, 2);
      EXPECT_EQ(Stack(task), (Words{I(1)}));
    }
  }
  // An unknown mode is an error; a breakpoint past the code waits for code.
  Script* script = MakeScript(code);
  script->GetProgram()->AddBreakpoint(0, 7);
  script->GetProgram()->AddBreakpoint(40, 2);
  EXPECT_EQ(script->GetProgram()->GetBreakpoint(1).savedWord, -1);
  ScriptTask& task = Start(script);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(ExecuteInstruction(task), STEP_ERROR);
  EXPECT_NE(LastBoxText().find("Invalid command"), std::string::npos);
  // Adding a breakpoint twice keeps the first saved word.
  script->GetProgram()->AddBreakpoint(2, 1);
  script->GetProgram()->AddBreakpoint(2, 1);
  script->GetProgram()->RemoveBreakpoint(2);
  EXPECT_EQ(script->GetProgram()->GetCode()[2], CMD_PUSH_CONST_INT);
  // On a word that already reads CMD_BREAKPOINT nothing is saved: the
  // breakpoint stops there instead of running itself without end.
  Script* damaged = MakeScript({CMD_BREAKPOINT, CMD_EXIT});
  damaged->GetProgram()->AddBreakpoint(0, BREAKPOINT_RUN_AND_REARM);
  EXPECT_EQ(damaged->GetProgram()->GetBreakpoint(0).savedWord, -1);
  EXPECT_EQ(ExecuteInstruction(Start(damaged)), STEP_BREAKPOINT);
}

TEST_F(TaskControlTest, StepLineStopsInTheCalledFunctionsFirstLine) {
  // Line 1: words 0-3 (a call), line 2: 4 (exit), line 3: 5-8 (the function).
  Script* script = MakeScript({CMD_PUSH_CONST_INT, 1, CMD_LOCAL_CALL, 5, CMD_EXIT, CMD_PUSH_CONST_INT, 2, CMD_RETURN,
                               0, 1, CMD_SLEEP});
  script->GetProgram()->SetLineTable({4, 5, 10, 11});
  ScriptTask& task = Start(script);
  EXPECT_EQ(StepLine(task), STEP_CONTINUE);
  EXPECT_EQ(task.pc, 5);
  EXPECT_EQ(task.GetLine(false), 3);
  EXPECT_EQ(StepLine(task), STEP_CONTINUE);  // back in line 1's caller: the word before pc is in line 1
  EXPECT_EQ(task.pc, 4);
  task.pc = 10;
  EXPECT_EQ(StepLine(task), STEP_SLEEP);  // a sleep answers at once
}

TEST_F(TaskControlTest, CallFunctionAndRunSliceTurnResultsIntoStates) {
  // Double(int) at 0 returns its argument times 2; at 7 a sleep of the pushed seconds.
  Script* script = MakeScript({CMD_PUSH_CONST_INT, -1, CMD_LOOKUP_PARAM, 1, CMD_DUPLICATE, 1, CMD_FUNCLIB_CALL,
                               (VT_INT << 16) | 12, CMD_RETURN, 1, 1, CMD_PUSH_CONST_FLOAT,
                               std::bit_cast<int32>(0.25f), CMD_SLEEP, CMD_POP, 5});
  Word arguments[1] = {I(21)};
  EXPECT_TRUE(script->CallFunction(0, 0, arguments, 1, 1));
  EXPECT_EQ(arguments[0], I(42));
  EXPECT_EQ(GetCurrentScriptTask(), nullptr);
  EXPECT_EQ(script->GetState(), SCRIPT_READY);

  EXPECT_TRUE(script->CallFunction(11, 0, nullptr, 0, 0));
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(script->GetSleepDuration(), 0.25f);

  // An error with frames left stops the script; in state ERROR nothing runs.
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(script->RunSlice(script->GetTask(), 0));
  EXPECT_EQ(script->GetState(), SCRIPT_ERROR);
  EXPECT_FALSE(script->CallFunction(0, 0, arguments, 1, 1));

  // An error after the last frame returned, outside play, drops the task and readies the node.
  Script* other = MakeScript({CMD_RETURN, 0, 0, CMD_POP, 3});
  ScriptTask& task = Start(other);
  EXPECT_TRUE(other->RunSlice(&task, 0));
  task.pc = 3;
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(other->RunSlice(&task, 0));
  EXPECT_EQ(other->GetState(), SCRIPT_READY);
  EXPECT_EQ(other->GetTask(), nullptr);
}

TEST_F(TaskControlTest, ABreakpointPausesTheGameAndPutsTheScriptInDebugWhereItStepsByLine) {
  Script* script = MakeScript({CMD_BREAKPOINT, CMD_PUSH_CONST_INT, 1, CMD_PUSH_CONST_INT, 2, CMD_EXIT});
  script->GetProgram()->SetLineTable({1, 3, 5, 6});
  ScriptTask& task = Start(script);
  GamePlaying = true;
  EXPECT_TRUE(script->RunSlice(&task, 1));
  EXPECT_EQ(script->GetState(), SCRIPT_DEBUG);
  EXPECT_TRUE(GamePaused);
  // One step: it ends once the word before pc lies in another line, that is
  // after the first instruction of the next line.
  EXPECT_TRUE(script->RunSlice(&task, 1));
  EXPECT_EQ(Stack(task), (Words{I(1), I(2)}));
  EXPECT_EQ(task.pc, 5);
  GamePlaying = GamePaused = false;
}

TEST_F(TaskControlTest, ABreakpointOutsidePlayLeavesTheGameUnpaused) {
  Script* script = MakeScript({CMD_BREAKPOINT, CMD_EXIT});
  ScriptTask& task = Start(script);
  EXPECT_TRUE(script->RunSlice(&task, 2));
  EXPECT_EQ(script->GetState(), SCRIPT_DEBUG);
  EXPECT_FALSE(GamePaused);
}

TEST_F(TaskControlTest, PendingStateTakesAtMost32Words) {
  Script* script = MakeScript({CMD_EXIT});
  Words many(33, I(1));
  script->SetPendingState(4, 33, many.data());
  EXPECT_EQ(script->GetPendingState(), -1);
  script->SetPendingState(4, 32, many.data());
  EXPECT_EQ(script->GetPendingState(), 4);
  EXPECT_EQ(script->GetPendingArguments().size(), 32u);
}

TEST_F(TaskControlTest, RemapEntityIdsRewritesEntityWordsKeepingTheirPins) {
  Script* script = MakeScript({CMD_EXIT}, 6);
  SymbolTable& symbols = script->GetProgram()->GetSymbols();
  symbols.AddSymbol("target", nullptr, VT_ENTITY, SYMBOL_VARIABLE, 0);
  symbols.AddSymbol("count", nullptr, VT_INT, SYMBOL_VARIABLE, 1);
  int list = symbols.AddSymbol("list", nullptr, VT_ARRAY, SYMBOL_PERSISTENT, 2);
  symbols.GetSymbol(list).arrayLength = 3;
  symbols.GetSymbol(list).elementType = 0x10000;
  ObjectId oldId = MakeObjectId(1, 10), newId = MakeObjectId(2, 20);
  Word* variables = script->GetVariables();
  variables[0] = Word(uint32(oldId));
  variables[1] = Word(uint32(oldId));  // an int that happens to equal the id
  variables[2] = Word(uint32(oldId) | 0x30000000u);
  variables[4] = Word(uint32(oldId));
  script->RemapEntityIds(oldId, newId, nullptr);
  EXPECT_EQ(variables[0], Word(uint32(newId)));
  EXPECT_EQ(variables[1], Word(uint32(oldId)));
  EXPECT_EQ(variables[2], Word(uint32(newId) | 0x30000000u));
  EXPECT_EQ(variables[4], Word(uint32(newId)));
}

}  // namespace
