// What the execution form must not remember wrongly: code words changed after
// it was made (a breakpoint armed inside a fused run, new code), the method a
// class call site found for another entity's class, and the entity it found
// for an id that has changed hands; and the statements it runs as one op.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "script/ScriptExecForm.h"
#include "script/ScriptNodeFixture.h"
#include "script/WordLiterals.h"

namespace {

using Words = std::vector<Word>;

class ExecFormTest : public ScriptNodeTest {};

TEST_F(ExecFormTest, ABreakpointArmedAfterARunStopsInsideAFusedRun) {
  // variable 0 += 1: the read at 2..5 runs fused with its address's push.
  const std::vector<int32> code = {CMD_PUSH_CONST_INT, 0, CMD_PUSH_CONST_INT, 0, CMD_LOOKUP_VAR, 1,
                                   CMD_PUSH_CONST_INT, 1, CMD_FUNCLIB_CALL,   (VT_INT << 16) | 12,
                                   CMD_ASSIGN_VAR,     1, CMD_EXIT};
  Script* script = MakeScript(code);
  EXPECT_EQ(RunTask(Start(script)), STEP_EXIT);
  EXPECT_EQ(script->GetVariables()[0], I(1));

  script->GetProgram()->AddBreakpoint(4, BREAKPOINT_STOP);
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_BREAKPOINT);
  EXPECT_EQ(task.pc, 4);
  EXPECT_EQ(Stack(task), (Words{I(0), I(0)}));
  EXPECT_EQ(script->GetVariables()[0], I(1));

  // New code replaces the form as well.
  script->GetProgram()->RemoveBreakpoint(4);
  std::vector<int32> twice = code;
  twice[7] = 2;
  script->GetProgram()->SetCode(twice, 64);
  EXPECT_EQ(RunTask(Start(script)), STEP_EXIT);
  EXPECT_EQ(script->GetVariables()[0], I(3));
}

TEST_F(ExecFormTest, OneCallSiteSeesEachEntitysClass) {
  // Two nodes share the program, so its one call site meets both targets.
  const char* source = "Lamp target\nint r\nvoid main()\n{\n  r = target.Add(2, 3)\n}\n";
  Script* first = Load("caller.script", source);
  Script* second = Load("caller.script", source);
  ASSERT_EQ(first->GetProgram(), second->GetProgram());
  Lamp lamp;
  lamp.SetId(MakeObjectId(0, 900));
  ::Node* plain = MakeNode(901);
  int main = Symbol(first, "main")->address;
  AnswerAllBoxes boxes;
  struct Call {
    Script* script;
    IdObject* target;
    int result;
    int boxes;
  } calls[] = {{first, &lamp, 5, 0}, {second, plain, 0, 1}, {first, &lamp, 5, 1}};
  for (const Call& call : calls) {
    Variable(call.script, "r") = 0;
    Variable(call.script, "target") = Word(uint32(call.target->GetId()));
    call.script->CallFunction(main, 0, nullptr, 0, 0);
    EXPECT_EQ(Int(call.script, "r"), call.result);
    EXPECT_EQ(boxes.count, call.boxes);
  }
  EXPECT_NE(boxes.last.find("does not have function id"), std::string::npos) << boxes.last;
}

TEST_F(ExecFormTest, ACallSiteLooksItsIdUpAgainWhenTheIdsObjectChanges) {
  // Each case runs on a fresh node (a failed call leaves its node in error);
  // the nodes share the program and so its one call site.
  const char* source = "Lamp target\nint r\nvoid main()\n{\n  r = target.Add(2, 3)\n}\n";
  AnswerAllBoxes boxes;
  auto call = [&](ObjectId target) {
    Script* script = Load("caller.script", source);
    Variable(script, "target") = Word(uint32(target));
    script->CallFunction(Symbol(script, "main")->address, 0, nullptr, 0, 0);
    return Int(script, "r");
  };
  auto lamp = std::make_unique<Lamp>();
  lamp->SetId(MakeObjectId(0, 900));
  EXPECT_EQ(call(MakeObjectId(0, 900)), 5);
  // An entity destroyed: its id finds nothing any more.
  lamp.reset();
  EXPECT_EQ(call(MakeObjectId(0, 900)), 0);
  EXPECT_EQ(boxes.count, 1);
  // Another object takes an id over: the site finds it, not the lamp.
  lamp = std::make_unique<Lamp>();
  lamp->SetId(MakeObjectId(0, 902));
  EXPECT_EQ(call(MakeObjectId(0, 902)), 5);
  MakeNode(903)->TakeOverId(MakeObjectId(0, 902));
  EXPECT_EQ(call(MakeObjectId(0, 902)), 0);
  EXPECT_EQ(boxes.count, 2);
}

}  // namespace

namespace {

// General float code: each statement of two operations on a local is one op
// (the loop's other ops: its step and test, and the jump back).
TEST_F(ExecFormTest, AFloatStatementOfTwoOperationsIsOneOp) {
  Script* script = Load("floats.script",
                        "float r\nvoid main()\n{\n  float x = 0.0\n  float y = 0.0\n"
                        "  for (int i = 0; i < 10; i++)\n  {\n    x = x * 0.999 + 1.0\n    y = y * 0.5 + x\n  }\n"
                        "  r = y\n}\n");
  const ScriptSymbol* main = Symbol(script, "main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(script->CallFunction(main->address, 0, nullptr, 0, 0));
  // The same sums as the float operations one at a time.
  float x = 0.0f, y = 0.0f;
  for (int i = 0; i < 10; ++i) {
    x = x * 0.999f + 1.0f;
    y = y * 0.5f + x;
  }
  EXPECT_FLOAT_EQ(Float(script, "r"), y);
  // (Made here when the suite runs one instruction at a time.)
  const ScriptExecForm* form = script->GetProgram()->GetExecForm().get();
  ASSERT_NE(form, nullptr);
  int constants = 0, locals = 0;
  for (const ScriptExecOp& op : form->ops) {
    constants += op.kind == EXEC_SET_FLOAT_CONSTANTS;
    locals += op.kind == EXEC_SET_FLOAT_LOCAL;
  }
  EXPECT_EQ(constants, 1);
  EXPECT_EQ(locals, 1);
}

// A local's statement with an operation of two locals, a local's operation
// with an array element indexed by a local, and a store of a local's two
// operations with constants are one op each: the float3, float and any-type
// forms, the element's and the store's.
TEST_F(ExecFormTest, StatementsOnLocalsArrayElementsAndConstantsAreOneOpEach) {
  Script* script = Load("statements.script",
                        "int data[4]\nfloat3 r\nint t\nvoid main()\n{\n  float3 p = (0.0, 0.0, 0.0)\n"
                        "  float3 v = (1.0, 0.5, 0.25)\n  float3 q = v\n  float dt = 0.5\n  float s = 0.0\n  int n = 2\n"
                        "  int sum = 0\n  for (int i = 0; i < 4; i++)\n  {\n    data[i] = i * 2 + 1\n    p = p + v * dt\n"
                        "    q = q - dt * v\n    s = s + dt * dt\n    sum = sum + n * i\n    n = n | (i & n)\n    sum = sum + data[i]\n  }\n"
                        "  r = p + (s, 0.0, 0.0)\n  t = sum\n}\n");
  const ScriptSymbol* main = Symbol(script, "main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(script->CallFunction(main->address, 0, nullptr, 0, 0));
  EXPECT_FLOAT_EQ(Float(script, "r"), 2.0f + 1.0f);  // p.x: four half steps of 1.0; s: four quarters
  EXPECT_EQ(Int(script, "t"), 2 * (0 + 1 + 2 + 3) + (1 + 3 + 5 + 7));
  const ScriptExecForm* form = script->GetProgram()->GetExecForm().get();
  ASSERT_NE(form, nullptr);
  std::map<int, int> kinds;
  for (const ScriptExecOp& op : form->ops) ++kinds[op.kind];
  EXPECT_EQ(kinds[EXEC_SET_FLOAT3_OF_LOCALS], 2);  // "float3 * float" and "float * float3"
  EXPECT_EQ(kinds[EXEC_SET_FLOAT_OF_LOCALS], 1);
  EXPECT_EQ(kinds[EXEC_SET_INT_OF_LOCALS], 1);
  EXPECT_EQ(kinds[EXEC_SET_LOCAL_OF_LOCALS], 1);
  EXPECT_EQ(kinds[EXEC_SET_LOCAL_OF_ELEMENT], 1);
  EXPECT_EQ(kinds[EXEC_STORE_INT_OPERATIONS], 1);
}

}  // namespace
