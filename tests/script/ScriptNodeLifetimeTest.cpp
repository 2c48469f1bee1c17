// Scripts that change or end the node their own task runs on: a script that
// deletes its node, state changes asked for while the task runs, and a node
// that dies while another task is calling into it. Built to run cleanly under
// AddressSanitizer, which turns any use of a freed task or program into a
// failure.
#include <gtest/gtest.h>

#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"

namespace {

class ScriptNodeLifetimeTest : public ScriptNodeTest {
 protected:
  // Hands the node over to the script, which is to delete it.
  Script* LoadDoomed(const std::string& name, const std::string& source) {
    Script* script = Load(name, source);
    scripts.back().release();
    scripts.pop_back();
    return script;
  }
  static bool Logged(const LogRecorder& log, const std::string& text) {
    for (const LogRecorder::Line& line : log.Lines())
      if (line.channel == "script" && line.text.size() >= text.size() &&
          line.text.compare(line.text.size() - text.size(), std::string::npos, text) == 0)
        return true;
    return false;
  }
};

TEST_F(ScriptNodeLifetimeTest, AScriptThatDeletesItsNodeEndsItsRunThere) {
  struct Case {
    const char* name;
    const char* source;
    bool asState;  // run as a state by Update, else called through "update"
  } cases[] = {
      {"own node from a state", "state void Main()\n{\n  log(\"before\")\n  self.Delete()\n  log(\"after\")\n}\n",
       true},
      {"own node from update", "void update(float t)\n{\n  log(\"before\")\n  self.Delete()\n  log(\"after\")\n}\n",
       false},
      {"the parent from a state",
       "state void Main()\n{\n  log(\"before\")\n  self.GetParent().Delete()\n  log(\"after\")\n}\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    Script* script = LoadDoomed("doomed.script", c.source);
    ASSERT_EQ(FindEntityById(script->GetId()), script);
    ::Node* parent = nullptr;
    if (std::string(c.name).find("parent") != std::string::npos) {
      parent = new ::Node;
      parent->SetId(MakeObjectId(0, 900));
      script->AttachTo(parent);
    }
    if (c.asState) script->GotoState("Main");
    script->Update(0.1f, UPDATE_GAME);
    EXPECT_TRUE(Logged(log, "before"));
    EXPECT_FALSE(Logged(log, "after"));
    EXPECT_EQ(Script::ClassRecord->GetNumInstances(), 0);
    if (parent) {
      EXPECT_EQ(FindEntityById(MakeObjectId(0, 900)), nullptr);
    }
    EXPECT_EQ(GetCurrentScriptTask(), nullptr);
  }
}

TEST_F(ScriptNodeLifetimeTest, StateChangesAskedForDuringTheRunWaitForTheNextUpdate) {
  Script* script = Load("own.script",
                        "int steps\nint calls\nint pops\n"
                        "void Count()\n{\n  calls++\n}\n"
                        "state void Main()\n{\n  self.GotoState(\"Other\")\n  self.Call(\"Count\")\n  steps = 1\n"
                        "  sleepframe\n  steps = 2\n}\n"
                        "state void Other()\n{\n  steps = 10\n  self.PopAllStates()\n  steps = 11\n  sleep\n}\n");
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  // The call nested and returned; the goto waits.
  EXPECT_EQ(Int(script, "calls"), 1);
  EXPECT_EQ(Int(script, "steps"), 1);
  EXPECT_STREQ(script->GetCurrentState(), "Main");
  EXPECT_EQ(script->GetPendingState(), Symbol(script, "Other")->address);
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "steps"), 11);
  EXPECT_STREQ(script->GetCurrentState(), "Other");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(script->GetState(), SCRIPT_READY);
  EXPECT_EQ(script->GetTask()->GetCallDepth(), 0);
}

TEST_F(ScriptNodeLifetimeTest, ANodeThatDiesDuringAnExternalCallStopsTheCallingTask) {
  SetScriptSearchPath(temp.Path("lib").c_str(), true);
  LogRecorder log;
  temp.Write("lib/fragile.script", "int Break(int by)\n{\n  self.Delete()\n  return by\n}\n");
  Script* fragile = LoadDoomed("lib/fragile.script", "int Break(int by)\n{\n  self.Delete()\n  return by\n}\n");
  Script* caller = Load("caller.script",
                        "include fragile\nScript other\nint got\nint after\n"
                        "state void Main()\n{\n  got = other.Break(4)\n  after = 1\n}\n");
  // Linked by hand: the external reference gets the function's address.
  const SymbolTable& symbols = caller->GetProgram()->GetSymbols();
  ASSERT_EQ(symbols.GetExternRefCount(), 1);
  caller->GetProgram()->GetCode()[symbols.GetExternRef(0).codeIndex] = Symbol(fragile, "Break")->address;
  Variable(caller, "other") = Word(uint32(fragile->GetId()));
  caller->GotoState("Main");
  caller->Update(0.1f, UPDATE_GAME);
  EXPECT_TRUE(log.Contains("Script task stopped: the script it was calling into was deleted"));
  EXPECT_EQ(Int(caller, "after"), 0);
  EXPECT_EQ(caller->GetState(), SCRIPT_READY);
  EXPECT_EQ(caller->GetTask()->GetCallDepth(), 0);
  caller->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(caller, "after"), 0);
}

TEST_F(ScriptNodeLifetimeTest, ANodeThatDiesWhileACallerSleepsInItsCodeStopsTheCallingTask) {
  SetScriptSearchPath(temp.Path("lib").c_str(), true);
  LogRecorder log;
  const char* helperSource = "state int Wait(int by)\n{\n  sleepframe\n  return by\n}\n";
  temp.Write("lib/napper.script", helperSource);
  Script* napper = LoadDoomed("lib/napper.script", helperSource);
  Script* caller = Load("caller.script",
                        "include napper\nScript other\nint got\nint after\n"
                        "state void Main()\n{\n  got = other.Wait(4)\n  after = 1\n}\n");
  const SymbolTable& symbols = caller->GetProgram()->GetSymbols();
  ASSERT_EQ(symbols.GetExternRefCount(), 1);
  caller->GetProgram()->GetCode()[symbols.GetExternRef(0).codeIndex] = Symbol(napper, "Wait")->address;
  Variable(caller, "other") = Word(uint32(napper->GetId()));
  caller->GotoState("Main");
  caller->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(caller->GetTask()->running, napper);
  // No run is in progress: the caller's task sleeps in the dying node's code.
  delete napper;
  EXPECT_TRUE(log.Contains("Script task stopped: the script it was calling into was deleted"));
  EXPECT_EQ(caller->GetState(), SCRIPT_READY);
  EXPECT_EQ(caller->GetTask()->GetCallDepth(), 0);
  EXPECT_EQ(caller->GetTask()->running, caller);
  caller->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(caller, "after"), 0);
  EXPECT_EQ(Int(caller, "got"), 0);
}

TEST_F(ScriptNodeLifetimeTest, AGotoWhileAsleepInAnotherScriptsCodeStartsTheStateInTheOwnScript) {
  SetScriptSearchPath(temp.Path("lib").c_str(), true);
  const char* helperSource = "int calls\nstate int Wait(int by)\n{\n  calls++\n  sleepframe\n  return by\n}\n";
  temp.Write("lib/sleeper.script", helperSource);
  Script* sleeper = Load("lib/sleeper.script", helperSource);
  Script* caller = Load("caller.script",
                        "include sleeper\nScript other\nint got\nint steps\n"
                        "state void Main()\n{\n  got = other.Wait(4)\n}\n"
                        "state void Resting()\n{\n  steps++\n  sleep\n}\n");
  const SymbolTable& symbols = caller->GetProgram()->GetSymbols();
  ASSERT_EQ(symbols.GetExternRefCount(), 1);
  caller->GetProgram()->GetCode()[symbols.GetExternRef(0).codeIndex] = Symbol(sleeper, "Wait")->address;
  Variable(caller, "other") = Word(uint32(sleeper->GetId()));
  caller->GotoState("Main");
  caller->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(caller->GetTask()->running, sleeper);
  caller->GotoState("Resting");
  caller->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(caller, "steps"), 1);
  EXPECT_EQ(Int(sleeper, "calls"), 1);
  EXPECT_STREQ(caller->GetCurrentState(), "Resting");
}

}  // namespace
