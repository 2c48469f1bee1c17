// One instruction at a time on hand-assembled code: the stack before and
// after, the result, and where the pc goes.
#include <gtest/gtest.h>

#include <bit>
#include <climits>

#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "scene/SceneGlobals.h"
#include "script/ScriptType.h"
#include "script/VmFixture.h"
#include "script/WordLiterals.h"

namespace {

using Words = std::vector<Word>;


// code holds one instruction; before is pushed onto an empty stack and after is the whole stack
// expected once it has run.
struct StepCase {
  const char* name;
  std::vector<int32> code;
  Words before;
  Words after;
  ScriptStepResult result = STEP_CONTINUE;
  int pcAfter = -2;  // -2: the next instruction
};

class InterpreterTest : public VmTest {};

TEST_F(InterpreterTest, OneInstructionTable) {
  // The float operand is passed as its bit pattern in the code word.
  const int32 onePointFive = std::bit_cast<int32>(1.5f);
  const StepCase cases[] = {
      {"push int", {CMD_PUSH_CONST_INT, -5}, {}, {I(-5)}},
      {"push float bits", {CMD_PUSH_CONST_FLOAT, onePointFive}, {}, {F(1.5f)}},
      {"pop 2", {CMD_POP, 2}, {I(1), I(2), I(3)}, {I(1)}},
      {"pop 0", {CMD_POP, 0}, {I(1)}, {I(1)}},
      {"pop -2 reserves", {CMD_POP, -2}, {I(1)}, {I(1), 0, 0}},
      {"duplicate 2", {CMD_DUPLICATE, 2}, {I(7), I(1), I(2)}, {I(7), I(1), I(2), I(1), I(2)}},
      {"duplicate 0", {CMD_DUPLICATE, 0}, {I(1)}, {I(1)}},
      {"duplicate -3", {CMD_DUPLICATE, -3}, {I(1)}, {I(1)}},
      {"cast 1, 2", {CMD_CAST_INT_TO_FLOAT, 1, 2}, {I(1), I(2), I(3)}, {F(1), F(2), I(3)}},
      {"cast 0, 1", {CMD_CAST_INT_TO_FLOAT, 0, 1}, {I(-4)}, {F(-4)}},
      {"cast 0, 0", {CMD_CAST_INT_TO_FLOAT, 0, 0}, {I(4)}, {I(4)}},
      {"array lookup", {CMD_ARRAY_LOOKUP, 3, 2}, {I(9), I(1), I(2), I(3), I(4), I(5), I(6), I(2)}, {I(9), I(5), I(6)}},
      {"array lookup 0", {CMD_ARRAY_LOOKUP, 2, 1}, {I(8), I(9), I(0)}, {I(8)}},
      {"array index", {CMD_ARRAY_INDEX, 3}, {I(10), I(2)}, {I(16)}},
      {"jump 0", {CMD_JUMP, 0}, {}, {}, STEP_CONTINUE, 2},
      {"jump -2", {CMD_JUMP, -2}, {}, {}, STEP_CONTINUE, 0},
      {"jumpif taken", {CMD_JUMPIF, 5}, {I(3)}, {}, STEP_CONTINUE, 7},
      {"jumpif not taken", {CMD_JUMPIF, 5}, {I(0)}, {}, STEP_CONTINUE, 2},
      {"jumpifnot taken", {CMD_JUMPIFNOT, 5}, {I(0)}, {}, STEP_CONTINUE, 7},
      {"jumpifnot on a high word", {CMD_JUMPIFNOT, 5}, {Word(1) << 40}, {}, STEP_CONTINUE, 2},
      {"funclib int +", {CMD_FUNCLIB_CALL, (VT_INT << 16) | 12}, {I(2), I(40)}, {I(42)}},
      {"funclib float3 dot", {CMD_FUNCLIB_CALL, (VT_FLOAT3 << 16) | 1}, {F(1), F(2), F(3), F(1), F(1), F(1)}, {F(6)}},
      {"return outermost", {CMD_RETURN, 2, 1}, {I(5), I(6), I(7)}, {I(7)}, STEP_EXIT, kNoPc},
      {"sleepframe", {CMD_SLEEPFRAME}, {}, {}, STEP_SLEEP_FRAME},
      {"sleep keeps the seconds", {CMD_SLEEP}, {F(0.5f)}, {F(0.5f)}, STEP_SLEEP},
      {"exit", {CMD_EXIT}, {}, {}, STEP_EXIT},
      {"breakpoint statement", {CMD_BREAKPOINT}, {}, {}, STEP_BREAKPOINT},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32> code = c.code;
    // An exit after the instruction and eight more give 11 words, so a forward jump such as
    // "jumpif taken" (2 + 5 = 7) still lands on an exit.
    code.push_back(CMD_EXIT);
    code.insert(code.end(), 8, CMD_EXIT);
    Script* script = MakeScript(code);
    ScriptTask& task = Start(script);
    for (Word word : c.before) task.data.Push(word);
    // ExecuteInstruction runs only the first instruction, never the exits after it.
    EXPECT_EQ(ExecuteInstruction(task), c.result);
    EXPECT_EQ(Stack(task), c.after);
    // With the default -2 the pc must rest just past the instruction, at c.code.size().
    EXPECT_EQ(task.pc, c.pcAfter == -2 ? int(c.code.size()) : c.pcAfter);
  }
}

TEST_F(InterpreterTest, StringConstantsAreInternedAndOutliveTheirCode) {
  Assembler a;
  a.String("").String("abc").String("abcd").Op(CMD_EXIT);
  // The empty text takes 2 words, "abc" 2 and "abcd" 3, plus 1 for the exit: 8.
  EXPECT_EQ(a.Here(), 2 + 2 + 3 + 1);
  Script* script = MakeScript(a.words);
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  ASSERT_EQ(task.data.GetSize(), 3);
  // The pointer is taken while the code that held the constant still exists.
  const char* text = WordToText(task.data.GetBase()[2]);
  // The code goes; the text the script holds stays.
  script->GetProgram()->SetCode({CMD_EXIT});
  EXPECT_STREQ(text, "abcd");
  EXPECT_STREQ(WordToText(task.data.GetBase()[0]), "");
  EXPECT_STREQ(WordToText(task.data.GetBase()[1]), "abc");
}

TEST_F(InterpreterTest, SelfParentAndRootPushIds) {
  Script* script = MakeScript({CMD_PUSH_SELF, CMD_GET_PARENT, CMD_PUSH_ROOT, CMD_EXIT});
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  // With no parent and SceneRoot null, CMD_GET_PARENT and CMD_PUSH_ROOT each push 0.
  EXPECT_EQ(Stack(task), (Words{Word(uint32(script->GetId())), 0, 0}));

  Script* parent = MakeScript({CMD_EXIT});
  script->AttachTo(parent);
  // SceneRoot is global, so it is set back to null below for the other tests.
  SceneRoot = parent;
  ScriptTask& again = Start(script);
  EXPECT_EQ(RunTask(again), STEP_EXIT);
  EXPECT_EQ(Stack(again), (Words{Word(uint32(script->GetId())), Word(uint32(parent->GetId())),
                                 Word(uint32(parent->GetId()))}));
  SceneRoot = nullptr;
  script->Detach();
}

TEST_F(InterpreterTest, VariablesOfTheRunningAndOfAnotherScript) {
  Script* other = MakeScript({CMD_EXIT});
  other->GetVariables()[2] = I(77);
  Word otherId = Word(uint32(other->GetId()));
  // Assign var 2 stores the two words 11 and 12 at the pushed address 3, filling variables 3 and
  // 4; lookup var 2 reads both back.
  Script* script = MakeScript({CMD_PUSH_CONST_INT, 3, CMD_PUSH_CONST_INT, 11, CMD_PUSH_CONST_INT, 12, CMD_ASSIGN_VAR, 2,
                               CMD_PUSH_CONST_INT, 3, CMD_LOOKUP_VAR, 2, CMD_EXIT});
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(Stack(task), (Words{I(11), I(12)}));
  EXPECT_EQ(script->GetVariables()[3], I(11));
  EXPECT_EQ(script->GetVariables()[4], I(12));

  Script* reader = MakeScript({CMD_LOOKUP_EXT_VAR, 1, CMD_ASSIGN_EXT_VAR, 1, CMD_EXIT});
  // The stack holds the other script's id and address 2; lookup ext var 1 replaces both with the
  // one word found there.
  ScriptTask& ext = Start(reader, 0, {otherId, I(2)});
  EXPECT_EQ(ExecuteInstruction(ext), STEP_CONTINUE);
  EXPECT_EQ(Stack(ext), (Words{I(77)}));
  ext.data.Clear();
  // Id, address 5 and value -9: the assignment pops all three, leaving the stack empty.
  for (Word word : {otherId, I(5), I(-9)}) ext.data.Push(word);
  EXPECT_EQ(ExecuteInstruction(ext), STEP_CONTINUE);
  EXPECT_EQ(other->GetVariables()[5], I(-9));
  EXPECT_EQ(ext.data.GetSize(), 0);
}

TEST_F(InterpreterTest, ParametersAndLocalsAroundTheFrameBase) {
  // f(a, b) at 7 keeps b in a local, stores local - a into it and returns it.
  Assembler a;
  // The caller pushes a = 10 and b = 3, so inside f a sits at offset -2, b at -1 and local 0 at 0.
  a.Op(CMD_PUSH_CONST_INT, {10}).Op(CMD_PUSH_CONST_INT, {3}).Op(CMD_LOCAL_CALL, {7}).Op(CMD_EXIT);
  ASSERT_EQ(a.Here(), 7);
  // Local 0 starts as 3, then becomes 3 - 10 = -7; return 3, 1 pops a, b and the local and leaves
  // -7.
  a.Op(CMD_PUSH_CONST_INT, {-1}).Op(CMD_LOOKUP_PARAM, {1})            // local 0 = b
      .Op(CMD_PUSH_CONST_INT, {0})                                    // the target offset
      .Op(CMD_PUSH_CONST_INT, {0}).Op(CMD_LOOKUP_PARAM, {1})          // the local
      .Op(CMD_PUSH_CONST_INT, {-2}).Op(CMD_LOOKUP_PARAM, {1})         // a
      .Op(CMD_FUNCLIB_CALL, {(VT_INT << 16) | 13})                    // local - a
      .Op(CMD_ASSIGN_PARAM, {1})
      .Op(CMD_PUSH_CONST_INT, {0}).Op(CMD_LOOKUP_PARAM, {1})
      .Op(CMD_RETURN, {3, 1});
  Script* script = MakeScript(a.words);
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(Stack(task), (Words{I(-7)}));
  EXPECT_EQ(task.GetCallDepth(), 1);  // the outermost frame stays until its own return
  // The exit at 6 leaves the pc one word past it.
  EXPECT_EQ(task.pc, 7);
}

TEST_F(InterpreterTest, NestedReturnContinuesAtTheCallersPc) {
  Script* script = MakeScript({CMD_LOCAL_CALL, 3, CMD_EXIT, CMD_PUSH_CONST_INT, 4, CMD_RETURN, 0, 1});
  ScriptTask& task = Start(script);
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(task.GetCallDepth(), 2);
  // Frame 0 is the function at 3; its data base is 0 because the call pushed no arguments.
  EXPECT_EQ(task.GetFrameFunction(0), 3);
  EXPECT_EQ(task.GetFrameDataBase(0), 0);
  EXPECT_EQ(task.GetFrameScript(0), script);
  EXPECT_EQ(task.GetFrameFunction(5), 0);
  // Pushes 4.
  ExecuteInstruction(task);
  // Return 0, 1 takes no argument words and keeps one result, then resumes at 2, just after the
  // two-word call.
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(task.pc, 2);
  EXPECT_EQ(Stack(task), (Words{I(4)}));
}

int32 g_lastSum = 0;
int32 Sum(int32 a, int32 b) { return g_lastSum = a + b; }
const char* Greeting() {
  // The text lives outside the string pool, so the interpreter has to copy it.
  static std::string text = "outside the pool";
  return text.c_str();
}

TEST_F(InterpreterTest, GlobalCallPutsTheResultOverTheFirstArgumentAndPoolsTexts) {
  RegisterGlobalFunction(new ScriptFunction("Sum(int,int):int", nullptr, Native<&Sum>));
  RegisterGlobalFunction(new ScriptFunction("Greeting():string", nullptr, Native<&Greeting>));
  // Sum gets kFirstTestGlobal and Greeting the next id, in the order they were registered.
  Script* script = MakeScript({CMD_GLOBAL_CALL, kFirstTestGlobal, CMD_GLOBAL_CALL, kFirstTestGlobal + 1, CMD_EXIT});
  // Sum takes 20 and 22 from the top; 99 below them is untouched.
  ScriptTask& task = Start(script, 0, {I(99), I(20), I(22)});
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  EXPECT_EQ(Stack(task), (Words{I(99), I(42)}));
  EXPECT_EQ(ExecuteInstruction(task), STEP_CONTINUE);
  ASSERT_EQ(task.data.GetSize(), 3);
  const char* text = WordToText(task.data.GetBase()[2]);
  EXPECT_STREQ(text, "outside the pool");
  // A different address from Greeting's own: the text was copied into the pool.
  EXPECT_NE(text, Greeting());
  EXPECT_TRUE(StringPoolContains(text));
}

}  // namespace
