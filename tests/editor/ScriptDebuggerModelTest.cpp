// The script debugger's model against compiled scripts: breakpoints by line,
// the stop and the current-line mark, stepping, the call stack, resume, the
// variables, the status texts and the script list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/ScriptDebuggerModel.h"
#include "scene/ShellServices.h"
#include "script/ScriptNodeFixture.h"

namespace {

// Two functions and a loop; lines counted from 1.
const char* const kLoopSource =
    "int count\n"                // 1
    "int inner(int x)\n"         // 2
    "{\n"                        // 3
    "  return x + 1\n"           // 4
    "}\n"                        // 5
    "void outer()\n"             // 6
    "{\n"                        // 7
    "  int i = 0\n"              // 8
    "  while (i < 3)\n"          // 9
    "  {\n"                      // 10
    "    count = inner(i)\n"     // 11
    "    i++\n"                  // 12
    "  }\n"                      // 13
    "}\n"                        // 14
    "state void Main()\n"        // 15
    "{\n"                        // 16
    "  outer()\n"                // 17
    "  sleep\n"                  // 18
    "}\n";                       // 19

// The fixture's TearDown unpauses the game, because a breakpoint stop pauses it globally.
class ScriptDebuggerModelTest : public ScriptNodeTest {
 protected:
  void TearDown() override {
    SetGamePaused(false);
    ScriptNodeTest::TearDown();
  }
  // Runs Main until the breakpoint at the 1-based line stops it.
  Script* RunToLine(ScriptDebuggerModel& model, int line) {
    // ToggleBreakpoint takes 0-based lines, hence line - 1. One game update runs Main until it
    // reaches the breakpoint.
    Script* script = Load("loop.script", kLoopSource);
    model.Show(script);
    EXPECT_TRUE(model.ToggleBreakpoint(line - 1));
    GamePlaying = true;
    script->GotoState("Main");
    script->Update(0.1f, UPDATE_GAME);
    return script;
  }
  static std::string ValueOf(const ScriptDebuggerModel& model, const std::string& name) {
    for (const ScriptDebuggerVariable& row : model.GetVariables())
      if (row.name == name) return row.value;
    return "<none>";
  }
};

TEST_F(ScriptDebuggerModelTest, TogglingALineTwiceRestoresTheCodeWord) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  model.Show(script);
  ASSERT_EQ(model.GetLineCount(), 19);
  EXPECT_EQ(model.GetLines()[10], "    count = inner(i)");
  ScriptProgram* program = script->GetProgram();
  int pc = program->GetPcFromLine(11);
  int32 word = program->GetCode()[pc];
  EXPECT_TRUE(model.ToggleBreakpoint(10));
  // Marks are two characters: "O" for a breakpoint, then ">" for the current line.
  EXPECT_EQ(model.GetMarks(10), "O ");
  EXPECT_EQ(model.GetMarks(9), "  ");
  // Setting a breakpoint changes the code word, and toggling again restores it exactly.
  EXPECT_NE(program->GetCode()[pc], word);
  EXPECT_TRUE(model.ToggleBreakpoint(10));
  EXPECT_EQ(program->GetCode()[pc], word);
  EXPECT_EQ(program->GetBreakpointCount(), 0);
  EXPECT_EQ(model.GetMarks(10), "  ");
  // Lines outside the source change nothing.
  EXPECT_FALSE(model.ToggleBreakpoint(-1));
  // With 19 lines, only 0 to 18 are valid.
  EXPECT_FALSE(model.ToggleBreakpoint(19));
}

TEST_F(ScriptDebuggerModelTest, WithoutALineTableAToggleSetsNothing) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  model.Show(script);
  script->GetProgram()->RemoveLineTable();
  // Without a line table, no program counter can be found for the line.
  EXPECT_FALSE(model.ToggleBreakpoint(3));
  EXPECT_EQ(script->GetProgram()->GetBreakpointCount(), 0);
}

TEST_F(ScriptDebuggerModelTest, TheBreakpointStopsTheTaskAndMarksItsLine) {
  ScriptDebuggerModel model;
  EXPECT_FALSE(model.CanStep());
  Script* script = RunToLine(model, 12);
  EXPECT_EQ(script->GetState(), SCRIPT_DEBUG);
  EXPECT_TRUE(GamePaused);
  // Update returns true only when something changed: first the new task, then nothing.
  EXPECT_TRUE(model.Update());  // the task appeared
  EXPECT_FALSE(model.Update());
  EXPECT_EQ(model.GetCurrentLine(), 11);
  EXPECT_EQ(model.GetMarks(11), "O>");
  EXPECT_TRUE(model.CanStep());
  EXPECT_TRUE(model.CanResume());
  EXPECT_TRUE(model.HasTask());
  // Innermost frame first.
  EXPECT_EQ(model.GetCallStack(), (std::vector<std::string>{"outer()", "Main()"}));
  // The loop counter after the first call.
  EXPECT_EQ(ValueOf(model, "i"), "0");
  // Stopped before `i++` in the first pass: i is still 0, and count holds inner(0) = 1.
  EXPECT_EQ(ValueOf(model, "count"), "1");
}

TEST_F(ScriptDebuggerModelTest, StepMovesAsAStepOfOneLineAndShowsTheCounter) {
  ScriptDebuggerModel model;
  Script* script = RunToLine(model, 11);
  ScriptTask* task = script->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(model.GetCurrentLine(), 10);
  // Into the call: inner above outer.
  ASSERT_TRUE(model.Step());
  EXPECT_EQ(task->GetLine(false), 4);
  EXPECT_EQ(model.GetCallStack(), (std::vector<std::string>{"inner()", "outer()", "Main()"}));
  EXPECT_EQ(ValueOf(model, "x"), "0");
  EXPECT_TRUE(model.Update());
  // Line 12 is reached once per pass, before the counter moves on.
  std::vector<std::string> counters;
  // Each stop at index 11 records i before `i++`, giving 0, 1, 2; count ends as inner(2) = 3. The
  // 60-step cap ends the loop if Step never fails.
  for (int steps = 0; steps < 60 && model.Step(); ++steps)
    if (model.GetCurrentLine() == 11) counters.push_back(ValueOf(model, "i"));
  EXPECT_EQ(counters, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(ValueOf(model, "count"), "3");
  // The loop ended and Main went to sleep: nothing more to step.
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  // Step returned false once Main slept, and CanStep agrees.
  EXPECT_FALSE(model.CanStep());
}

TEST_F(ScriptDebuggerModelTest, ResumeUnpausesTheGame) {
  ScriptDebuggerModel model;
  RunToLine(model, 12);
  ASSERT_TRUE(GamePaused);
  model.Resume();
  EXPECT_FALSE(GamePaused);
}

TEST_F(ScriptDebuggerModelTest, StatusTexts) {
  ScriptDebuggerModel model;
  EXPECT_EQ(model.GetStatusLines(), (std::vector<std::string>{"No script"}));
  Script* script = Load("loop.script", kLoopSource);
  model.Show(script);
  ScriptProgram* program = script->GetProgram();
  char codeSize[64];
  // The code size is in words, four bytes each; 19 source lines.
  std::snprintf(codeSize, sizeof codeSize, "Codesize: %d bytes, %d lines", program->GetCodeSize() * 4, 19);
  EXPECT_EQ(model.GetStatusLines(),
            (std::vector<std::string>{"Script: loop", codeSize,
                                      "Stack size: " + std::to_string(program->GetStackSize()), "Status: Not running"}));
  // Stopped at line 12.
  model.ToggleBreakpoint(11);
  GamePlaying = true;
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(model.GetStatusLines().back(),
            "Status: Line 12, Program counter " + std::to_string(script->GetTask()->pc));
}

TEST_F(ScriptDebuggerModelTest, StatusWithoutSymbolsOrCode) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  model.Show(script);
  script->GetProgram()->GetSymbols().Clear();
  // With symbols cleared but code present, the single line reports the missing symbol table;
  // freeing the code replaces it.
  EXPECT_EQ(model.GetStatusLines(), (std::vector<std::string>{"No symbol table"}));
  script->GetProgram()->FreeCode();
  EXPECT_EQ(model.GetStatusLines(), (std::vector<std::string>{"Script has been terminated"}));
}

TEST_F(ScriptDebuggerModelTest, ATaskInAnIncludedScriptReadsExternal) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  Script* other = Load("other.script", "int n\nstate void Idle()\n{\n  sleep\n}\n");
  model.Show(script);
  // The task stands in the other program's code, as after a call into it.
  ScriptTask* task = script->CreateTask();
  task->running = other;
  task->pc = 0;
  std::string status = model.GetStatusLines().back();
  // rfind at position 0 checks for a prefix.
  EXPECT_EQ(status.rfind("Status: External script \"" + other->GetProgram()->GetFileName() + "\" ", 0), 0u) << status;
  EXPECT_NE(status.find("Program counter 0"), std::string::npos);
  // The code view follows the task.
  model.Update();
  // Update switches the view to the program the task runs, so other's 5 lines are shown.
  EXPECT_EQ(model.GetShownProgram(), other->GetProgram());
  EXPECT_EQ(model.GetLineCount(), 5);
  task->running = script;
}

TEST_F(ScriptDebuggerModelTest, TheScriptListNamesEveryScriptAndChoosesOne) {
  ScriptDebuggerModel model;
  Script* first = Load("first.script", "int a\n");
  Script* second = Load("second.script", "int b\n");
  std::vector<std::string> list = model.GetScriptList();
  ASSERT_EQ(list.size(), 2u);
  char prefix[32];
  // Each entry starts with the id's high and low 16 bits as four hex digits each, then two spaces
  // and the display name.
  std::snprintf(prefix, sizeof prefix, "%04X.%04X  ", unsigned(second->GetId() >> 16), unsigned(second->GetId() & 0xFFFF));
  EXPECT_EQ(list[1], prefix + second->GetDisplayName());
  EXPECT_TRUE(model.ChooseScript(list[1]));
  EXPECT_EQ(model.GetScript(), second);
  EXPECT_TRUE(model.ChooseScript(list[0]));
  EXPECT_EQ(model.GetScript(), first);
  // A string without an id chooses nothing.
  EXPECT_FALSE(model.ChooseScript("no id"));
}

TEST_F(ScriptDebuggerModelTest, SelectingANodeThatIsNoScriptKeepsTheShownOne) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  model.OnSelectionChanged(script);
  EXPECT_EQ(model.GetScript(), script);
  model.OnSelectionChanged(MakeNode(7));
  // A node that is no script, and null, leave the shown script unchanged.
  model.OnSelectionChanged(nullptr);
  EXPECT_EQ(model.GetScript(), script);
}

TEST_F(ScriptDebuggerModelTest, AnUnreadableSourceGivesAnEmptyView) {
  ScriptDebuggerModel model;
  Script* script = Load("gone.script", kLoopSource);
  // The source file is removed after loading, so the view cannot read it.
  std::remove(temp.Path("gone.script").c_str());
  model.Show(script);
  EXPECT_EQ(model.GetLineCount(), 0);
  EXPECT_FALSE(model.ToggleBreakpoint(0));
}

TEST_F(ScriptDebuggerModelTest, TheShownProgramOutlivesItsNodes) {
  ScriptDebuggerModel model;
  Script* script = Load("loop.script", kLoopSource);
  model.Show(script);
  ScriptProgram* program = script->GetProgram();
  int before = program->GetRefCount();
  // The node lets its program go: the view still holds it.
  script->SetProgram(nullptr, 0);
  // Dropping the program lowers its count by one, yet the model still shows it and the status
  // falls back to "No script".
  EXPECT_EQ(program->GetRefCount(), before - 1);
  EXPECT_EQ(model.GetShownProgram(), program);
  EXPECT_EQ(model.GetMarks(0), "  ");
  EXPECT_EQ(model.GetStatusLines(), (std::vector<std::string>{"No script"}));
}

}  // namespace
