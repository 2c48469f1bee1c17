// Run-time errors: every check that keeps the interpreter inside the task's
// stacks and the variable blocks, the report text, and opening the file.
#include <gtest/gtest.h>

#include <climits>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "platform/OpenFile.h"
#include "script/VmFixture.h"
#include "script/WordLiterals.h"

namespace {

using Words = std::vector<Word>;

// One single-instruction check: the text expected in the box, the code of a one-instruction
// script, and the words pushed on the data stack before it runs, which must still be there after
// the failure.
struct RuntimeErrorCase {
  std::string message;
  std::vector<int32> code;
  Words before;
};

class RuntimeErrorTest : public VmTest {
 protected:
  // Position of the named method in Node's method list, used as the function id a CMD_CLASS_CALL
  // operand names; -1 when no method has that name.
  static int IdOfMethod(const char* name) {
    for (int i = 0; i < Node::ClassRecord->GetNumMethods(); ++i)
      if (std::string(Node::ClassRecord->GetMethod(i)->GetName()) == name) return i;
    return -1;
  }
  // Position of the named property in Node's property list, used as the property id pushed for
  // CMD_SET_PROPERTY; -1 when absent.
  static int IdOfProperty(const char* name) {
    for (int i = 0; i < Node::ClassRecord->GetNumProperties(); ++i)
      if (std::string(Node::ClassRecord->GetProperty(i)->GetName()) == name) return i;
    return -1;
  }
};

TEST_F(RuntimeErrorTest, EveryCheckStopsTheTaskAndLeavesTheStack) {
  const Word none = 0;
  // An id in id system 3, number 999, that no entity in this test is given, so it must fail like
  // the zero word.
  const Word ghost = Word(uint32(MakeObjectId(3, 999)));
  // The overflow cases imply a data stack of 64 words: 62 words plus three duplicated make 65, and
  // 64 words plus one push make 65. CMD_ARRAY_LOOKUP 3 reads a three-element array, so index 3 and
  // index -1 both fall outside 0..2.
  const RuntimeErrorCase cases[] = {
      {"Invalid command - maybe you need to recompile all scripts", {77}, {}},
      {"Invalid command - maybe you need to recompile all scripts", {-1}, {}},
      {"Invalid command - maybe you need to recompile all scripts", {CMD_CLASS_CALL, 1}, {}},
      {"Data stack underflow", {CMD_POP, 2}, {I(1)}},
      {"Data stack overflow", {CMD_POP, -100}, {}},
      {"Data stack overflow", {CMD_DUPLICATE, 3}, Words(62, 0)},
      {"Data stack underflow", {CMD_DUPLICATE, 3}, {I(1)}},
      {"Data stack underflow", {CMD_CAST_INT_TO_FLOAT, 2, 2}, {I(1), I(2), I(3)}},
      {"Data stack underflow", {CMD_CAST_INT_TO_FLOAT, -1, 1}, {I(1)}},
      {"Data stack overflow", {CMD_PUSH_CONST_INT, 1}, Words(64, 0)},
      {"Data stack underflow", {CMD_JUMPIF, 1}, {}},
      {"Array index 3 out of range (0..2)", {CMD_ARRAY_LOOKUP, 3, 1}, {I(1), I(2), I(3), I(3)}},
      {"Array index -1 out of range (0..2)", {CMD_ARRAY_LOOKUP, 3, 1}, {I(1), I(2), I(3), I(-1)}},
      {"Data stack underflow", {CMD_ARRAY_LOOKUP, 0x10000, 0x10000}, {I(0)}},
      {"Variable address 7 outside the script's variables", {CMD_LOOKUP_VAR, 2}, {I(7)}},
      {"Variable address -1 outside the script's variables", {CMD_ASSIGN_VAR, 1}, {I(-1), I(5)}},
      {"Variable address 0 outside the script's variables", {CMD_LOOKUP_VAR, 9}, {I(0)}},
      {"Parameter offset -3 outside the frame", {CMD_LOOKUP_PARAM, 1}, {I(1), I(-3)}},
      {"Parameter offset 1 outside the frame", {CMD_LOOKUP_PARAM, 1}, {I(1), I(1)}},
      {"Parameter offset 0 outside the frame", {CMD_ASSIGN_PARAM, 2}, {I(0), I(0), I(5), I(6)}},
      {"Entity is none", {CMD_LOOKUP_EXT_VAR, 1}, {none, I(0)}},
      {"Entity is none", {CMD_GET_PROPERTY}, {ghost, I(0)}},
      {"Entity is none", {CMD_CLASS_CALL, 0, 0}, {none}},
      {"Unknown address of local call (function is referenced before declared)", {CMD_LOCAL_CALL, -1}, {}},
      {"Unknown address of external call (included script maybe not loaded?)", {CMD_EXTERNAL_CALL, -1, 0, 0}, {none}},
      {"Illegal external goto (entity is not a script)", {CMD_EXTERNAL_GOTO, 0, 0}, {none}},
      {"Invalid type function (type=1,func_id=99)", {CMD_FUNCLIB_CALL, (1 << 16) | 99}, {I(1), I(2)}},
      {"Data stack underflow", {CMD_FUNCLIB_CALL, (VT_INT << 16) | 12}, {I(1)}},
      {"Unknown global function id " + std::to_string(kFirstTestGlobal + 5), {CMD_GLOBAL_CALL, kFirstTestGlobal + 5}, {}},
      {"Data stack underflow", {CMD_RETURN, 1, 1}, {I(1)}},
      {"Program counter 500 outside the code", {CMD_GOTO, 500}, {}},
      // A string word the code made up is never read as a pointer.
      {"Invalid text in operand 2", {CMD_FUNCLIB_CALL, (VT_STRING << 16) | 0}, {0, I(5)}},
      {"Invalid text in operand 1", {CMD_FUNCLIB_CALL, (VT_STRING << 16) | 9}, {Word(0x1000)}},
  };
  // Each case gets a fresh script and task, so no failure carries over into the next case.
  for (const RuntimeErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<int32> code = c.code;
    Script* script = MakeScript(code, 4);
    ScriptTask& task = Start(script);
    for (Word word : c.before) task.data.Push(word);
    // Queues button 0, OK, as the answer to the box the failure shows.
    DialogAnswerer::Instance().Expect(0);
    // Exactly one instruction runs, and it must fail rather than finish or go on.
    EXPECT_EQ(ExecuteInstruction(task), STEP_ERROR);
    EXPECT_NE(LastBoxText().find("Runtime error \"" + std::string(c.message) + "\""), std::string::npos)
        << LastBoxText();
    // The stack must equal what was pushed, so no check may pop or push anything before it fails.
    EXPECT_EQ(Stack(task), c.before);
  }
}

TEST_F(RuntimeErrorTest, EntitiesThatAreNoScriptAreRefusedNotCast) {
  // A real entity that is a Node but not a Script, given an explicit id in system 0 (number 500);
  // it is deleted at the end of the test.
  auto* plain = new Node;
  plain->SetId(MakeObjectId(0, 500));
  Word id = Word(uint32(plain->GetId()));
  const RuntimeErrorCase cases[] = {
      {"Illegal external call (entity is not a script)", {CMD_LOOKUP_EXT_VAR, 1}, {id, I(0)}},
      {"Illegal external call (entity is not a script)", {CMD_ASSIGN_EXT_VAR, 1}, {id, I(0), I(3)}},
      {"Illegal external call (entity is not a script)", {CMD_EXTERNAL_CALL, 4, 1, 0}, {id, I(1)}},
      {"Illegal external goto (entity is not a script)", {CMD_EXTERNAL_GOTO, 4, 0}, {id}},
      {"Entity is Node, does not have property id 999", {CMD_GET_PROPERTY}, {id, I(999)}},
      {"Entity is Node, does not have function id 999", {CMD_CLASS_CALL, 999, 0}, {id}},
      {"takes 1 argument words, not 0", {CMD_CLASS_CALL, IdOfMethod("SetEnabled"), 0}, {id}},
      {"Invalid text in argument 1", {CMD_CLASS_CALL, IdOfMethod("FindNodeByName"), 1}, {id, I(77)}},
      {"Invalid text for property name", {CMD_SET_PROPERTY, 1}, {id, I(IdOfProperty("name")), I(77)}},
  };
  for (const RuntimeErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptTask& task = Start(MakeScript(c.code, 4));
    for (Word word : c.before) task.data.Push(word);
    DialogAnswerer::Instance().Expect(0);
    EXPECT_EQ(ExecuteInstruction(task), STEP_ERROR);
    // Only a substring is checked here, since some messages are only the tail of the box's error
    // text.
    EXPECT_NE(LastBoxText().find(c.message), std::string::npos) << LastBoxText();
    EXPECT_EQ(Stack(task), c.before);
  }
  delete plain;
}

TEST_F(RuntimeErrorTest, CallStackOverflowAndTheLoopLimit) {
  // The local call to address 0 calls itself forever; the run must stop with exactly 16 frames,
  // which matches the 16 passed to MakeScript.
  Script* recursive = MakeScript({CMD_LOCAL_CALL, 0}, 0, "scripts/deep.script", 16);
  ScriptTask& task = Start(recursive);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(RunTask(task), STEP_ERROR);
  EXPECT_EQ(task.GetCallDepth(), 16);
  EXPECT_NE(LastBoxText().find("Call stack overflow"), std::string::npos);

  // The jump's operand -2 leads back to its own opcode, so the task never ends on its own.
  Script* loop = MakeScript({CMD_JUMP, -2});
  ScriptTask& spin = Start(loop);
  DialogAnswerer::Instance().Expect(0);
  // With a limit of 1000, the report still uses the same "million'th instruction" text.
  EXPECT_EQ(RunTask(spin, 1000), STEP_ERROR);
  EXPECT_NE(LastBoxText().find("Infinite loop detected (million'th instruction reached)"), std::string::npos);
  // The default limit is a million instructions of one run.
  ScriptTask& again = Start(loop);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(RunTask(again), STEP_ERROR);
}

// Two scripts on the call stack: main calls into enemy (external call), which
// calls its own helper, which fails.
TEST_F(RuntimeErrorTest, ReportNamesEveryFrameInnermostFirst) {
  Script* enemy = MakeScript({CMD_EXIT, CMD_LOCAL_CALL, 4, CMD_EXIT, CMD_PUSH_CONST_INT, 9, CMD_LOOKUP_VAR, 1}, 2,
                             "data/scripts/enemy.script");
  enemy->GetProgram()->SetLineTable({1, 4, 8});
  // Symbol addresses 1 and 4 name the frames: the helper at word 4 is "Aim", and its caller at
  // word 1 is "Attack".
  enemy->GetProgram()->GetSymbols().AddSymbol("Attack", nullptr, 13, SYMBOL_VARIABLE, 1);
  enemy->GetProgram()->GetSymbols().AddSymbol("Aim", nullptr, 13, SYMBOL_VARIABLE, 4);
  Word enemyId = Word(uint32(enemy->GetId()));
  Script* main = MakeScript({CMD_PUSH_CONST_INT, 0, CMD_EXTERNAL_CALL, 1, 1, 0, CMD_EXIT}, 2, "main.script");
  main->GetProgram()->SetLineTable({2, 7});
  main->GetProgram()->GetSymbols().AddSymbol("Start", nullptr, 13, SYMBOL_VARIABLE, 0);
  ScriptTask& task = Start(main, 0, {enemyId});
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(RunTask(task), STEP_ERROR);
  EXPECT_EQ(LastBoxText(),
            "Script \"enemy\" line 3\n"
            "Runtime error \"Variable address 9 outside the script's variables\"\n"
            "Script (instance) is terminated.\n"
            "\n"
            "Callstack:\n"
            "Aim(), line 3\n"  // the line of the failing instruction, as in the box
            "Attack(), line 2\n"
            "main.Start(), line 2\n");
  EXPECT_EQ(DialogAnswerer::Instance().Shown().back().title, "Script Error!");
  EXPECT_EQ(DialogAnswerer::Instance().Shown().back().buttons, "OK#Open script file");
}

// Words: 0 LOCAL_CALL 3, 2 EXIT, 3 POP 5. Without a line table, each frame shows its pc one word
// past its instruction's opcode: the POP at 3 gives 4, and the call at 0 gives 1. The box names
// the script "y", from "x/y.script".
TEST_F(RuntimeErrorTest, WithoutALineTableTheReportShowsWordIndexesAndUnknownFunctions) {
  Script* script = MakeScript({CMD_LOCAL_CALL, 3, CMD_EXIT, CMD_POP, 5}, 0, "x/y.script");
  ScriptTask& task = Start(script);
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(RunTask(task), STEP_ERROR);
  EXPECT_EQ(LastBoxText(),
            "Script \"y\" prog-count 4\n"
            "Runtime error \"Data stack underflow\"\n"
            "Script (instance) is terminated.\n"
            "\n"
            "Callstack:\n"
            "unknown function, pc 4\n"
            "unknown function, pc 1\n");
}

// Records each path and reports success, so nothing is actually opened.
class RecordingOpener : public platform::FileOpener {
 public:
  bool Open(const std::string& path) override {
    paths.push_back(path);
    return true;
  }
  std::vector<std::string> paths;
};

TEST_F(RuntimeErrorTest, OpenScriptFileHandsTheWholeNameToTheOpener) {
  TempFolder temp;
  // The name holds a space, a quote and a semicolon; the opener must receive it unchanged as one
  // path.
  std::string file = temp.Path("a b\"; rm x.script");
  temp.Write("a b\"; rm x.script", "int x\n");
  RecordingOpener opener;
  platform::SetFileOpener(&opener);
  Script* script = MakeScript({CMD_POP, 1}, 0, file.c_str());
  ScriptTask& task = Start(script);
  // The error box is answered with button 1, "Open script file", and the box that follows with OK.
  DialogAnswerer::Instance().Expect(1);
  DialogAnswerer::Instance().Expect(0);
  LogRecorder log;
  EXPECT_EQ(RunTask(task), STEP_ERROR);
  // Reset before the assertions, because a failing ASSERT returns early and would leave the
  // destroyed local opener installed.
  platform::SetFileOpener(nullptr);
  ASSERT_EQ(opener.paths.size(), 1u);
  EXPECT_EQ(opener.paths[0], file);
  EXPECT_TRUE(log.Contains("Opening resource file: '" + file + "'"));
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 2u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[1].buttons, "OK");
  // A file that does not exist is never handed on.
  EXPECT_FALSE(platform::OpenInAssociatedProgram(temp.Path("missing.script")));
}

}  // namespace
