// The run-time error dialog of the built-in function library (a failed
// validity check while a script runs), "assert" with its two boxes, and the
// other debugging aids: messages, the log and the debugger break.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/LogRecorder.h"
#include "core/FixedString.h"
#include "core/ValidityCheck.h"
#include "platform/Debugger.h"
#include "scene/SceneGlobals.h"
#include "script/LibraryFixture.h"

namespace {

// Counts the calls to Mark, which shows whether script code after the failing check ran.
int g_marks = 0;
// Reset to true in SetUp, so a false value means CheckValue ran and its check failed.
bool g_lastCheck = true;

// A native that fails its validity check for 7, as engine code does with bad data.
bool CheckValue(int32 value) { return g_lastCheck = ValidityCheck(value != 7, "Bad value %d", value); }
void Mark() { ++g_marks; }

// volatile std::sig_atomic_t is the type the C++ standard lets a signal handler write.
volatile std::sig_atomic_t g_traps = 0;
// Counts each SIGTRAP, and the tests expect zero, meaning no trap was raised.
void OnTrap(int) { g_traps = g_traps + 1; }

class ScriptErrorDialogTest : public LibraryTest {
 protected:
  // Each id is read as the function count just before its registration, the index the new function
  // is expected to take.
  void SetUp() override {
    LibraryTest::SetUp();
    g_marks = 0;
    g_lastCheck = true;
    checkId = GetGlobalFunctionCount();
    RegisterGlobalFunction(new ScriptFunction("CheckValue(int):bool", nullptr, Native<&CheckValue>));
    markId = GetGlobalFunctionCount();
    RegisterGlobalFunction(new ScriptFunction("Mark()", nullptr, Native<&Mark>));
  }

  // At 0, in line 2 from word 2: CheckValue(7) then Mark(); at kUpdate a
  // function that stores 42 in variable 0 without calling natives.
  Script* MakeFailingScript() {
    // Words 0–10 are the call at 0: push 7, call CheckValue, pop its result, call Mark, return.
    // Words 11–19 are the update function.
    Script* script = MakeScript({CMD_PUSH_CONST_INT, 7, CMD_GLOBAL_CALL, checkId, CMD_POP, 1, CMD_GLOBAL_CALL, markId,
                                 CMD_RETURN, 0, 0, CMD_PUSH_CONST_INT, 0, CMD_PUSH_CONST_INT, 42, CMD_ASSIGN_VAR, 1,
                                 CMD_RETURN, 0, 0});
    script->GetProgram()->SetLineTable({2, 6, 11});
    return script;
  }
  // The first word after the "RETURN 0 0" at words 8–10.
  static constexpr int kUpdate = 11;

  static std::string NameOf(Script* script) {
    FixedString name;
    script->FillImplicitName(name);
    return name.text;
  }
  // This assumes a dialog has already been shown in the test.
  static const platform::DialogRequest& LastBox() { return DialogAnswerer::Instance().Shown().back(); }

  int checkId = 0;
  int markId = 0;
};

TEST_F(ScriptErrorDialogTest, AFailedCheckInARunningScriptAsksWhatToDo) {
  Script* script = MakeFailingScript();
  GamePlaying = true;
  // The answer is the index of a button in the '#'-separated list, so 3 picks Ignore, the fourth
  // button.
  DialogAnswerer::Instance().Expect(3);  // Ignore
  EXPECT_TRUE(script->CallFunction(0, 0, nullptr, 0, 0));
  const platform::DialogRequest& box = LastBox();
  EXPECT_EQ(box.title, "Invalid parameter during script execution");
  EXPECT_EQ(box.text, "Script \"" + NameOf(script) + "\" Line 2: Bad value 7\n");
  EXPECT_EQ(box.buttons, "Debug script#Debug c++#Terminate script#Ignore");
  // Handled by the dialog: the check still fails for its caller, without a second box.
  EXPECT_FALSE(g_lastCheck);
  EXPECT_EQ(g_marks, 1);
  EXPECT_EQ(script->GetState(), SCRIPT_READY);
  EXPECT_FALSE(GamePaused);
}

TEST_F(ScriptErrorDialogTest, DebugScriptPausesTheGameAndPutsTheScriptInDebug) {
  Script* script = MakeFailingScript();
  GamePlaying = true;
  // Answer 0 is "Debug script": it pauses the game and puts the script in SCRIPT_DEBUG, and the
  // call still reports success.
  DialogAnswerer::Instance().Expect(0);
  EXPECT_TRUE(script->CallFunction(0, 0, nullptr, 0, 0));
  EXPECT_TRUE(GamePaused);
  EXPECT_EQ(script->GetState(), SCRIPT_DEBUG);
  EXPECT_FALSE(g_lastCheck);
}

TEST_F(ScriptErrorDialogTest, TerminateStopsTheTaskButLeavesUpdateRunning) {
  Script* script = MakeFailingScript();
  GamePlaying = true;
  // Answer 2 is "Terminate script": the call returns false and Mark is never reached.
  DialogAnswerer::Instance().Expect(2);
  EXPECT_FALSE(script->CallFunction(0, 0, nullptr, 0, 0));
  EXPECT_EQ(script->GetState(), SCRIPT_ERROR_PENDING);
  EXPECT_EQ(g_marks, 0);  // nothing after the failing call ran
  EXPECT_FALSE(GamePaused);
  // ERROR PENDING is not ERROR: a later call such as "update" still runs.
  EXPECT_TRUE(script->CallFunction(kUpdate, 0, nullptr, 0, 0));
  // Variable 0 holds 42 from the update function.
  EXPECT_EQ(script->GetVariables()[0], IntToWord(42));
  EXPECT_EQ(script->GetState(), SCRIPT_ERROR_PENDING);
}

TEST_F(ScriptErrorDialogTest, DebugNativeWithoutADebuggerLogsAndGoesOn) {
  if (platform::IsDebuggerAttached()) GTEST_SKIP() << "a debugger would take the break";
  Script* script = MakeFailingScript();
  LogRecorder log;
  // The handler counts a trap instead of letting it end the process, and the previous handler is
  // put back straight after the call.
  auto previous = std::signal(SIGTRAP, OnTrap);
  g_traps = 0;
  // Answer 1 is "Debug c++".
  DialogAnswerer::Instance().Expect(1);
  EXPECT_TRUE(script->CallFunction(0, 0, nullptr, 0, 0));
  std::signal(SIGTRAP, previous);
  EXPECT_EQ(g_traps, 0);
  EXPECT_TRUE(log.Contains("Debug c++: no debugger is attached; the script goes on"));
  EXPECT_EQ(g_marks, 1);
  EXPECT_EQ(script->GetState(), SCRIPT_READY);
}

TEST_F(ScriptErrorDialogTest, WithoutARunningTaskThePlainBoxIsShown) {
  // With no script call running, the plain box with only OK is shown.
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(ValidityCheck(false, "Plain %d", 3));
  EXPECT_EQ(LastBox().title, "Validity check");
  EXPECT_EQ(LastBox().text, "Plain 3");
  EXPECT_EQ(LastBox().buttons, "OK");
}

TEST_F(ScriptErrorDialogTest, TheCleanUpRemovesTheDialog) {
  Script* script = MakeFailingScript();
  // After the clean-up, even a check failing inside a running script shows the plain box, and the
  // script goes on to Mark.
  CleanupScriptFunctionLibrary();
  DialogAnswerer::Instance().Expect(0);
  EXPECT_TRUE(script->CallFunction(0, 0, nullptr, 0, 0));
  EXPECT_EQ(LastBox().title, "Validity check");
  EXPECT_EQ(g_marks, 1);
}

TEST_F(ScriptErrorDialogTest, AssertWithoutARunningTaskShowsTheUnknownPlace) {
  Call<void>("assert", true, "never shown");
  EXPECT_EQ(DialogAnswerer::Instance().Shown().size(), 0u);
  DialogAnswerer::Instance().Expect(0);
  Call<void>("assert", false, "lost");
  EXPECT_EQ(LastBox().title, "Assertion failed");
  EXPECT_EQ(LastBox().text, "<unknown script and address>");
  EXPECT_EQ(LastBox().buttons, "OK");
}

TEST_F(ScriptErrorDialogTest, AFailingAssertAsksWhetherToTerminateTheScript) {
  struct Case {
    int answer;
    ScriptState state;
    int marks;
  };
  // Answer 0 is "Yes": the script is terminated before Mark runs. Answer 1 is "No": the script
  // goes on and Mark runs once.
  const Case cases[] = {{0, SCRIPT_ERROR_PENDING, 0}, {1, SCRIPT_READY, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_marks = 0;
    // Line 1: push false and the text; line 2 from the call: assert, then Mark().
    Assembler code;
    // Pushing 0 passes false as the assertion's condition, and the text follows as its second
    // argument.
    code.Op(CMD_PUSH_CONST_INT, {0}).String("door stuck");
    int call = code.Here();
    code.Op(CMD_GLOBAL_CALL, {IdOf("assert")}).Op(CMD_GLOBAL_CALL, {markId}).Op(CMD_RETURN, {0, 0});
    Script* script = MakeScript(code.words);
    script->GetProgram()->SetLineTable({call});
    DialogAnswerer::Instance().Expect(c.answer);
    script->CallFunction(0, 0, nullptr, 0, 0);
    EXPECT_EQ(LastBox().title, "Assertion failed");
    EXPECT_EQ(LastBox().text, "Script \"" + NameOf(script) + "\" Line 2\ndoor stuck\nTerminate script?");
    EXPECT_EQ(LastBox().buttons, "Yes#No");
    EXPECT_EQ(script->GetState(), c.state);
    EXPECT_EQ(g_marks, c.marks);
  }
}

TEST_F(ScriptErrorDialogTest, LogAlertHardBreakAndCheckMemory) {
  LogRecorder log;
  testing::internal::CaptureStdout();
  Call<void>("log", "hello from a script");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello from a script\n");
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back().channel, "script");
  EXPECT_NE(log.Lines().back().text.find("hello from a script"), std::string::npos);

  DialogAnswerer::Instance().Expect(0);
  Call<void>("alert", "look out");
  EXPECT_EQ(LastBox().title, "Script message");
  EXPECT_EQ(LastBox().text, "look out");
  EXPECT_EQ(LastBox().buttons, "OK");

  // CheckMemory is only called; nothing is expected of it beyond returning.
  Call<void>("CheckMemory");
  // With a debugger attached, HardBreak would stop in it, so the test ends here.
  if (platform::IsDebuggerAttached()) return;
  // A trap without a debugger would end the game: HardBreak logs and goes on.
  auto previous = std::signal(SIGTRAP, OnTrap);
  g_traps = 0;
  Call<void>("HardBreak");
  std::signal(SIGTRAP, previous);
  EXPECT_EQ(g_traps, 0);
  EXPECT_TRUE(log.Contains("HardBreak: no debugger is attached; the script goes on"));
}

}  // namespace
