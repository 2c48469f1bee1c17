// The "scriptstate" text of a Script node: golden texts, round trips into a
// fresh node of the same program (the same id, as after loading a saved
// game), external calls in progress, scene files with and without the flag
// that keeps running state, and damaged texts that must leave the task alone.
#include <gtest/gtest.h>

#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/StringPool.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"
#include "script/ScriptStateText.h"
#include "script/ScriptValueWords.h"

namespace {

class ScriptStateTextTest : public ScriptNodeTest {
 protected:
  // A node of the source under the given id number, which an earlier node
  // may have held: a fresh world where a saved game is loaded again.
  Script* LoadAs(uint32 number, const std::string& name, const std::string& source) {
    Script* script = Load(name, source);
    script->TakeOverId(MakeObjectId(0, number));
    return script;
  }
  // Deletes the node, so that a fresh one can take its id.
  void Drop(Script* script) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it)
      if (it->get() == script) {
        scripts.erase(it);
        return;
      }
  }
  static int32 Id(const Script* script) { return int32(script->GetId()); }
  static int Address(Script* script, const char* function) { return Symbol(script, function)->address; }
  // The word after the first instruction with that opcode from the address on.
  static int After(Script* script, int from, int32 opcode) {
    const ScriptProgram* program = script->GetProgram();
    for (int pc = from; pc < program->GetCodeSize();) {
      int length = GetInstructionLength(program->GetCode(), program->GetCodeSize(), pc);
      if (program->GetCode()[pc] == opcode) return pc + length;
      if (length <= 0) break;
      pc += length;
    }
    return -1;
  }
  // The variables of a node as its data line shows them.
  static std::string DataLine(Script* script) {
    std::string text = script->WriteScriptState();
    return text.substr(0, text.find('\n'));
  }
};

constexpr const char* kExample = "int x\nfloat3 v\nstring s\nstate void Main()\n{\n  sleep\n}\n";

TEST_F(ScriptStateTextTest, TheExampleWritesItsDataLineInTheDelimitersOfEachType) {
  Script* script = Load("example.script", kExample);
  Variable(script, "x") = IntToWord(5);
  Float3ToWords(float3(1, 2, 3), &Variable(script, "v"));
  Variable(script, "s") = PointerToWord(StringPoolStore("a text"));
  const std::string expected = "data:5,(1.000000,2.000000,3.000000),\"a text\"\n";
  EXPECT_EQ(script->WriteScriptState(), expected);
  EXPECT_EQ(script->GetStateText(), expected);

  // Read into a node whose task stands in a state: the values arrive, the
  // stacks are emptied, and the node does not resume anything.
  Script* other = Load("example.script", kExample);
  other->GotoState("Main");
  other->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(other->GetTask()->GetCallDepth(), 1);
  EXPECT_TRUE(other->ReadScriptState(expected.c_str()));
  EXPECT_EQ(Int(other, "x"), 5);
  EXPECT_EQ(WordsToFloat3(&Variable(other, "v")), float3(1, 2, 3));
  const char* text = WordToText(Variable(other, "s"));
  EXPECT_STREQ(text, "a text");
  // A copy in the string pool, not a pointer into the state text.
  EXPECT_TRUE(StringPoolContains(text));
  EXPECT_EQ(other->GetTask()->GetCallDepth(), 0);
  EXPECT_EQ(other->GetTask()->data.GetSize(), 0);
}

TEST_F(ScriptStateTextTest, EveryValueTypeAndArraysReadBackAsWritten) {
  const char* source =
      "int i\nfloat f\nbool b\nchar c\nint2 i2\nfloat2 f2\nint3 i3\nquaternion q\nentity e\n"
                        "Script self2\nstring s\nint a[3]\nstring names[2]\nfloat3 points[2]\n";
  Script* script = Load("types.script", source);
  ::Node* target = MakeNode(77);
  Variable(script, "i") = IntToWord(-12);
  Variable(script, "f") = FloatToWord(0.5f);
  Variable(script, "b") = 1;
  Variable(script, "c") = Word('k');
  Variable(script, "i2") = IntToWord(3);
  Variable(script, "i2", 1) = IntToWord(-4);
  Variable(script, "f2") = FloatToWord(1.25f);
  Variable(script, "f2", 1) = FloatToWord(-2.5f);
  for (int k = 0; k < 3; ++k) Variable(script, "i3", k) = IntToWord(k + 7);
  QuaternionToWords(quaternion(0.5f, 0.25f, 0.125f, 1.0f), &Variable(script, "q"));
  Variable(script, "e") = Word(uint32(target->GetId()));
  Variable(script, "self2") = Word(uint32(script->GetId()));
  Variable(script, "s") = PointerToWord(StringPoolStore("two words"));
  for (int k = 0; k < 3; ++k) Variable(script, "a", k) = IntToWord(10 * k);
  Variable(script, "names", 0) = PointerToWord(StringPoolStore("first"));
  Variable(script, "names", 1) = PointerToWord(StringPoolStore(""));
  for (int k = 0; k < 6; ++k) Variable(script, "points", k) = FloatToWord(float(k));

  std::string text = script->WriteScriptState();
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "data:-12,0.500000,1,'k',(3,-4),(1.250000,-2.500000),(7,8,9),"
                "(0.500000,0.250000,0.125000,1.000000),<%d>,<%d>,\"two words\",[0,10,20],[\"first\",\"\"],"
                "[(0.000000,1.000000,2.000000),(3.000000,4.000000,5.000000)]\n",
                int32(target->GetId()), Id(script));
  EXPECT_EQ(text, expected);

  Script* copy = Load("types.script", source);
  LogRecorder log;
  ASSERT_TRUE(copy->ReadScriptState(text.c_str())) << (log.Lines().empty() ? "" : log.Lines().back().text);
  EXPECT_EQ(copy->WriteScriptState(), text);
  // The entity words are tracked again.
  EXPECT_EQ(copy->GetEntityReferenceCount(), script->GetEntityReferenceCount());
}

TEST_F(ScriptStateTextTest, ANodeAsleepInAFunctionCalledFromAStateWritesBothFrames) {
  const char* source =
      "int n\nstate void Nap()\n{\n  sleepframe\n  n = 2\n}\nstate void Main()\n{\n  n = 1\n  Nap()\n  n = 3\n}\n";
  Script* script = LoadAs(300, "nap.script", source);
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(script->GetState(), SCRIPT_SLEEPING);
  std::string text = script->WriteScriptState();
  int main = Address(script, "Main"), nap = Address(script, "Nap");
  int returnPc = After(script, main, CMD_LOCAL_CALL);
  int pc = After(script, nap, CMD_SLEEPFRAME);
  char expected[256];
  std::snprintf(expected, sizeof expected, "data:1\ntask:%d,%d,256,256\nstack:\ncallstack:(%d,-1,%d,0),(%d,%d,%d,0)\n",
                Id(script), pc, Id(script), main, Id(script), returnPc, nap);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text, "data:1\ntask:300,1,256,256\nstack:\ncallstack:(300,-1,12,0),(300,20,0,0)\n");

  Drop(script);
  Script* fresh = LoadAs(300, "nap.script", source);
  LogRecorder log;
  ASSERT_TRUE(fresh->ReadScriptState(text.c_str())) << (log.Lines().empty() ? "" : log.Lines().back().text);
  ASSERT_EQ(fresh->GetState(), SCRIPT_SLEEPING);
  const ScriptTask* task = fresh->GetTask();
  ASSERT_EQ(task->GetCallDepth(), 2);
  EXPECT_EQ(task->running, fresh);
  EXPECT_EQ(task->pc, pc);
  const ScriptCallFrame& outer = task->calls.FromTop(1);
  EXPECT_EQ(outer.returnPc, kNoPc);
  EXPECT_TRUE(outer.outermost);
  EXPECT_EQ(outer.caller, fresh);
  const ScriptCallFrame& inner = task->calls.FromTop(0);
  EXPECT_EQ(inner.returnPc, returnPc);
  EXPECT_FALSE(inner.outermost);
  EXPECT_EQ(fresh->WriteScriptState(), text);
  // The first update of a playing game wakes it and it ends as it would have.
  fresh->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(fresh, "n"), 3);
  EXPECT_EQ(fresh->GetTask()->GetCallDepth(), 0);
}

constexpr const char* kCounter =
    "int total\nstring last\nfloat acc\nint steps[4]\n"
    "state int Count(int from, string label)\n{\n  string mine = label + \"/\" + from\n  float part = 0.5\n"
    "  for (int i = from; i < from + 4; i++)\n  {\n    steps[i - from] = i * 10\n    acc += part\n    part *= 2\n"
    "    sleepframe\n  }\n  last = mine\n  return from + 4\n}\n"
    "state void Main()\n{\n  string tag = \"run\"\n  total = Count(3, tag)\n  last = last + \"!\"\n  sleepframe\n"
    "  total = total + 100\n}\n";

// Runs a node for some frames, writes its state, runs it on to the end; then
// a fresh node with its id reads the state and runs as many frames.
TEST_F(ScriptStateTextTest, AFreshNodeResumesTheStateAndEndsAsTheUninterruptedNode) {
  for (int framesBefore : {1, 2, 4, 5}) {
    SCOPED_TRACE(framesBefore);
    Script* original = LoadAs(320, "counter.script", kCounter);
    original->GotoState("Main");
    Frames({original}, framesBefore, 0.1f);
    ASSERT_EQ(original->GetState(), SCRIPT_SLEEPING);
    std::string text = original->WriteScriptState();
    std::vector<std::string> lines;
    for (int frame = 0; frame < 8; ++frame) {
      original->Update(0.1f, UPDATE_GAME);
      lines.push_back(DataLine(original));
    }
    ASSERT_EQ(original->GetTask()->GetCallDepth(), 0);
    EXPECT_EQ(lines.back(), "data:107,\"run/3!\",7.500000,[30,40,50,60]");
    Drop(original);

    // Frame by frame as the original went on: the first update wakes it.
    Script* fresh = LoadAs(320, "counter.script", kCounter);
    ASSERT_TRUE(fresh->ReadScriptState(text.c_str()));
    EXPECT_EQ(fresh->GetState(), SCRIPT_SLEEPING);
    for (int frame = 0; frame < 8; ++frame) {
      fresh->Update(0.1f, UPDATE_GAME);
      EXPECT_EQ(DataLine(fresh), lines[size_t(frame)]) << "frame " << frame;
    }
    EXPECT_EQ(fresh->GetTask()->GetCallDepth(), 0);
    Drop(fresh);
  }
}

TEST_F(ScriptStateTextTest, SleepResumesWithTheFrameTimeAsItsValue) {
  const char* source = "float woke\nstate void Main()\n{\n  woke = sleep 5.0\n}\n";
  Script* original = LoadAs(330, "woke.script", source);
  original->GotoState("Main");
  original->Update(0.1f, UPDATE_GAME);
  std::string text = original->WriteScriptState();
  Drop(original);
  Script* fresh = LoadAs(330, "woke.script", source);
  ASSERT_TRUE(fresh->ReadScriptState(text.c_str()));
  fresh->Update(0.25f, UPDATE_GAME);
  EXPECT_EQ(Float(fresh, "woke"), 0.25f);
}

TEST_F(ScriptStateTextTest, ATaskInTheMiddleOfAnExternalCallResumesInTheOtherScript) {
  SetScriptSearchPath(temp.Path("lib").c_str(), true);
  const char* helperSource =
      "int calls\nstate int Wait(int by)\n{\n  calls++\n  sleepframe\n  calls++\n  return by * 2\n}\n";
  const char* callerSource =
      "include helper\nScript other\nint got\nint after\nstate void Main()\n{\n  got = other.Wait(4)\n  after = 1\n}\n";
  temp.Write("lib/helper.script", helperSource);
  auto make = [&](Script*& helper, Script*& caller) {
    helper = LoadAs(340, "lib/helper.script", helperSource);
    caller = LoadAs(341, "caller.script", callerSource);
    const SymbolTable& symbols = caller->GetProgram()->GetSymbols();
    ASSERT_EQ(symbols.GetExternRefCount(), 1);
    // Linked by hand: the external reference gets the function's address.
    caller->GetProgram()->GetCode()[symbols.GetExternRef(0).codeIndex] = Address(helper, "Wait");
  };
  Script *helper = nullptr, *caller = nullptr;
  make(helper, caller);
  Variable(caller, "other") = Word(uint32(helper->GetId()));
  caller->GotoState("Main");
  caller->Update(0.1f, UPDATE_GAME);
  ASSERT_EQ(caller->GetState(), SCRIPT_SLEEPING);
  ASSERT_EQ(caller->GetTask()->running, helper);
  std::string callerText = caller->WriteScriptState();
  std::string helperText = helper->WriteScriptState();
  // The task runs in the helper: its pc and the innermost function lie in the
  // helper's code, the return pc in the caller's.
  const ScriptTask* task = caller->GetTask();
  char expected[256];
  std::snprintf(expected, sizeof expected, "data:<340>,0,0\ntask:340,%d,256,256\nstack:1,4\ncallstack:(341,-1,%d,0),(341,%d,%d,2)\n",
                After(helper, Address(helper, "Wait"), CMD_SLEEPFRAME), Address(caller, "Main"),
                After(caller, Address(caller, "Main"), CMD_EXTERNAL_CALL), Address(helper, "Wait"));
  EXPECT_EQ(callerText, expected);
  EXPECT_EQ(task->pc, After(helper, Address(helper, "Wait"), CMD_SLEEPFRAME));
  EXPECT_EQ(helperText, "data:1\n");

  Frames({caller, helper}, 2, 0.1f);
  std::string callerEnded = DataLine(caller), helperEnded = DataLine(helper);
  EXPECT_EQ(callerEnded, "data:<340>,8,1");
  EXPECT_EQ(helperEnded, "data:2");
  Drop(caller);
  Drop(helper);

  make(helper, caller);
  ASSERT_TRUE(helper->ReadScriptState(helperText.c_str()));
  ASSERT_TRUE(caller->ReadScriptState(callerText.c_str()));
  EXPECT_EQ(caller->GetTask()->running, helper);
  EXPECT_EQ(caller->GetTask()->calls.FromTop(0).caller, caller);
  Frames({caller, helper}, 2, 0.1f);
  EXPECT_EQ(DataLine(caller), callerEnded);
  EXPECT_EQ(DataLine(helper), helperEnded);
}

}  // namespace
