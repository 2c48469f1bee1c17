// The "scriptstate" text of a Script node: golden texts, round trips into a
// fresh node of the same program (the same id, as after loading a saved
// game), external calls in progress, and damaged texts that must leave the
// task alone.
#include <gtest/gtest.h>

#include "core/StringPool.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"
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
                        "Script self2\nstring s\nstring64 label\nint a[3]\nstring names[2]\nfloat3 points[2]\n";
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
  std::strcpy(String64Text(&Variable(script, "label")), "held in place");
  for (int k = 0; k < 3; ++k) Variable(script, "a", k) = IntToWord(10 * k);
  Variable(script, "names", 0) = PointerToWord(StringPoolStore("first"));
  Variable(script, "names", 1) = PointerToWord(StringPoolStore(""));
  for (int k = 0; k < 6; ++k) Variable(script, "points", k) = FloatToWord(float(k));

  std::string text = script->WriteScriptState();
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "data:-12,0.500000,1,'k',(3,-4),(1.250000,-2.500000),(7,8,9),"
                "(0.500000,0.250000,0.125000,1.000000),<%d>,<%d>,\"two words\",\"held in place\",[0,10,20],[\"first\",\"\"],"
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

constexpr const char* kTextCounter =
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
    Script* original = LoadAs(320, "counter.script", kTextCounter);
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
    Script* fresh = LoadAs(320, "counter.script", kTextCounter);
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

TEST_F(ScriptStateTextTest, AScriptWithoutVariablesKeepsItsTask) {
  const char* source = "state void Main()\n{\n  sleepframe\n  log(\"went on\")\n}\n";
  Script* script = LoadAs(360, "plain.script", source);
  EXPECT_EQ(script->GetVariableCount(), 0);
  EXPECT_STREQ(script->WriteScriptState(), "data:\n");
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  std::string text = script->WriteScriptState();
  EXPECT_EQ(text.rfind("data:\ntask:360,", 0), 0u) << text;
  Drop(script);
  Script* fresh = LoadAs(360, "plain.script", source);
  ASSERT_TRUE(fresh->ReadScriptState(text.c_str()));
  LogRecorder log;
  fresh->Update(0.1f, UPDATE_GAME);
  EXPECT_TRUE(log.Contains("went on"));
  EXPECT_EQ(fresh->GetTask()->GetCallDepth(), 0);
}

TEST_F(ScriptStateTextTest, AScriptThatRestoresItsOwnStateWhileRunningKeepsItsTask) {
  // The interpreter holds the task while it runs: only the data line is taken.
  Script* script = LoadAs(350, "self.script",
                          "int x\nint after\nstate void Main()\n{\n  self.Setscriptstate(\"data:7,0\\ntask:350,0,256,256\\n"
                          "stack:\\ncallstack:\\n\")\n  after = 1\n  sleep\n}\n");
  script->GotoState("Main");
  LogRecorder log;
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_TRUE(log.Contains("Script state of 'self' does not fit its program: its task is running"));
  EXPECT_EQ(Int(script, "x"), 7);
  EXPECT_EQ(Int(script, "after"), 1);
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(script->GetTask()->GetCallDepth(), 1);
}

// The counter asleep in Count, called from Main, with locals on the stack:
//   data:0,"",1.500000,[30,40,0,0]
//   task:320,<pc>,256,256
//   stack:<tag>,0,3,<label>,<mine>,<part>,<i>
//   callstack:(320,-1,<Main>,0),(320,<return pc>,<Count>,4)
class ScriptStateDamageTest : public ScriptStateTextTest {
 protected:
  void SetUp() override {
    ScriptStateTextTest::SetUp();
    counter = LoadAs(320, "counter.script", kTextCounter);
    counter->GotoState("Main");
    Frames({counter}, 2, 0.1f);
    ASSERT_EQ(counter->GetState(), SCRIPT_SLEEPING);
    valid = counter->WriteScriptState();
    for (size_t start = 0; start < valid.size();) {
      size_t end = valid.find('\n', start);
      lines.push_back(valid.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
  }
  // The valid text with line index replaced (removed when null).
  std::string With(size_t index, const char* line) const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i != index)
        text += lines[i] + "\n";
      else if (line)
        text += std::string(line) + "\n";
    }
    return text;
  }
  static std::string Format(const char* format, int a = 0, int b = 0, int c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
  }
  // The task part of the node's text (all but the data line).
  static std::string TaskPart(Script* script) {
    std::string text = script->WriteScriptState();
    return text.substr(text.find('\n') + 1);
  }
  // A word inside an instruction of the node's code (not its first word).
  static int InsideAnInstruction(Script* script) {
    const ScriptProgram* program = script->GetProgram();
    for (int pc = 0; pc < program->GetCodeSize();) {
      int length = GetInstructionLength(program->GetCode(), program->GetCodeSize(), pc);
      if (length > 1) return pc + 1;
      pc += length;
    }
    return -1;
  }

  Script* counter = nullptr;
  std::string valid;
  std::vector<std::string> lines;
};

TEST_F(ScriptStateDamageTest, ATextThatDoesNotFitIsLoggedAndLeavesTheTaskAsItWas) {
  ::Node* plain = MakeNode(390);
  ASSERT_NE(plain, nullptr);
  const ScriptTask* task = counter->GetTask();
  int pc = task->pc, code = counter->GetProgram()->GetCodeSize(), inside = InsideAnInstruction(counter);
  int main = Address(counter, "Main"), count = Address(counter, "Count");
  int returnPc = task->calls.FromTop(0).returnPc;
  ASSERT_GT(inside, 0);
  std::string longStack = "stack:0";
  for (int i = 1; i < 300; ++i) longStack += ",0";

  struct Case {
    const char* name;
    size_t line;
    std::string text;  // "-" removes the line
    bool longStack = false;  // with a stack of 300 words
  } cases[] = {
      {"a data-stack size beyond 32 bits", 1, Format("task:320,%d,99999999999,256", pc)},
      {"a call-stack size beyond 32 bits", 1, Format("task:320,%d,256,4294967296", pc)},
      {"a negative size", 1, Format("task:320,%d,-1,256", pc)},
      {"a pc past the code", 1, Format("task:320,%d,256,256", code + 5)},
      {"a pc inside an instruction", 1, Format("task:320,%d,256,256", inside)},
      {"no pc while frames are there", 1, "task:320,-1,256,256"},
      {"a task node that is no Script", 1, Format("task:390,%d,256,256", pc)},
      {"a task node that does not exist", 1, Format("task:999,%d,256,256", pc)},
      {"junk after a number", 1, Format("task:320x,%d,256,256", pc)},
      {"a task line cut short", 1, Format("task:320,%d,256", pc)},
      {"a stack longer than the program's", 1, Format("task:320,%d,300,256", pc), true},
      {"a stack longer than its own size", 1, Format("task:320,%d,6,256", pc)},
      {"more frames than the call-stack size", 1, Format("task:320,%d,256,1", pc)},
      {"a 20-digit number", 2, "stack:12345678901234567890,0,3,0,0,0,4"},
      {"a stack word that is no number", 2, "stack:1,zero,3,0,0,0,4"},
      {"a stack without commas", 2, "stack:1 0 3 0 0 0 4"},
      {"no stack line", 2, "-"},
      {"a frame naming a plain node", 3, Format("callstack:(390,-1,%d,0),(320,%d,%d,4)", main, returnPc, count)},
      {"a frame naming nothing", 3, Format("callstack:(320,-1,%d,0),(0,%d,%d,4)", main, returnPc, count)},
      {"a return pc inside an instruction", 3, Format("callstack:(320,-1,%d,0),(320,%d,%d,4)", main, inside, count)},
      {"a return pc past the code", 3, Format("callstack:(320,-1,%d,0),(320,%d,%d,4)", main, code, count)},
      {"a function pc past the code", 3, Format("callstack:(320,-1,%d,0),(320,%d,%d,4)", main, returnPc, code + 100)},
      {"a function pc inside an instruction", 3, Format("callstack:(320,-1,%d,0),(320,%d,%d,4)", main, returnPc, inside)},
      {"a data base beyond the stack", 3, Format("callstack:(320,-1,%d,0),(320,%d,%d,8)", main, returnPc, count)},
      {"a negative data base", 3, Format("callstack:(320,-1,%d,-1),(320,%d,%d,4)", main, returnPc, count)},
      {"data bases that descend", 3, Format("callstack:(320,-1,%d,5),(320,%d,%d,4)", main, returnPc, count)},
      {"a frame cut short", 3, Format("callstack:(320,-1,%d),(320,%d,%d,4)", main, returnPc, count)},
      {"a frame without parentheses", 3, Format("callstack:320,-1,%d,0", main)},
      {"frames without a comma", 3, Format("callstack:(320,-1,%d,0)(320,%d,%d,4)", main, returnPc, count)},
      {"no callstack line", 3, "-"},
      {"no data line", 0, "-"},
      {"a string without its quotes", 0, "data:0,,1.500000,[30,40,0,0]"},
      {"a string never closed", 0, "data:0,\"open,1.500000,[30,40,0,0]"},
      {"a missing comma", 0, "data:0\"\",1.500000,[30,40,0,0]"},
      {"an array without its bracket", 0, "data:0,\"\",1.500000,30,40,0,0"},
      {"an array never closed", 0, "data:0,\"\",1.500000,[30,40,0,0"},
      {"an array cut short", 0, "data:0,\"\",1.500000,[30,40,0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = TaskPart(counter);
    std::string text = With(c.line, c.text == "-" ? nullptr : c.text.c_str());
    if (c.longStack) text.replace(text.find(lines[2]), lines[2].size(), longStack);
    LogRecorder log;
    EXPECT_FALSE(counter->ReadScriptState(text.c_str()));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().text.rfind("Script state of 'counter' does not fit its program: ", 0), 0u)
        << log.Lines().back().text;
    EXPECT_EQ(counter->GetTask(), task);
    EXPECT_EQ(TaskPart(counter), before);
    EXPECT_EQ(counter->GetState(), SCRIPT_SLEEPING);
  }
  // Still whole: the node runs on to its end.
  Frames({counter}, 8, 0.1f);
  EXPECT_EQ(counter->GetTask()->GetCallDepth(), 0);
  EXPECT_EQ(DataLine(counter), "data:107,\"run/3!\",7.500000,[30,40,50,60]");
}

TEST_F(ScriptStateDamageTest, TheValuesReadBeforeAMisfitStay) {
  LogRecorder log;
  EXPECT_FALSE(counter->ReadScriptState("data:555,\"kept\",2.5,[1,2]\n"));
  EXPECT_TRUE(log.Contains("variable 'steps'"));
  EXPECT_EQ(Float(counter, "acc"), 2.5f);
  EXPECT_EQ(Int(counter, "total"), 555);
  EXPECT_STREQ(WordToText(Variable(counter, "last")), "kept");
}

TEST_F(ScriptStateDamageTest, ANodeWithoutTaskGetsNoneFromADamagedText) {
  Script* other = LoadAs(321, "counter.script", kTextCounter);
  LogRecorder log;
  EXPECT_FALSE(other->ReadScriptState(With(1, Format("task:320,%d,256,256", 100000).c_str()).c_str()));
  EXPECT_EQ(other->GetTask(), nullptr);
  EXPECT_EQ(other->GetState(), SCRIPT_READY);
}

TEST_F(ScriptStateDamageTest, TheSizesOfTheTextOnlyHaveToCoverWhatItRestores) {
  // A text may ask for any stack size: the stacks still get the program's.
  Script* other = LoadAs(321, "counter.script", kTextCounter);
  std::string task = Format("task:320,%d,2000000000,2000000000", counter->GetTask()->pc);
  ASSERT_TRUE(other->ReadScriptState(With(1, task.c_str()).c_str()));
  EXPECT_EQ(other->GetTask()->data.GetCapacity(), 256);
  EXPECT_EQ(other->GetTask()->calls.GetCapacity(), 256);
  EXPECT_EQ(other->GetTask()->GetCallDepth(), 2);
}

TEST_F(ScriptStateDamageTest, StringLocalsThatNameNoScriptTextBecomeTheEmptyText) {
  // Words 0 (Main's "tag"), 3 (Count's "label") and 4 ("mine") are strings;
  // 5 and 6 are a float and an int and stay whatever they hold.
  const ScriptTask* task = counter->GetTask();
  const Word* words = task->data.GetBase();
  ASSERT_EQ(task->data.GetSize(), 7);
  std::vector<Word> kept(words, words + 7);
  // The same run's own texts are kept.
  Drop(counter);
  counter = LoadAs(320, "counter.script", kTextCounter);
  ASSERT_TRUE(counter->ReadScriptState(valid.c_str()));
  EXPECT_EQ(std::vector<Word>(counter->GetTask()->data.GetBase(), counter->GetTask()->data.GetBase() + 7), kept);

  ASSERT_TRUE(counter->ReadScriptState(With(2, "stack:12345,0,3,999999,8,77,4").c_str()));
  words = counter->GetTask()->data.GetBase();
  for (int i : {0, 3, 4}) {
    EXPECT_TRUE(IsScriptText(words[i])) << i;
    EXPECT_STREQ(WordToText(words[i]), "") << i;
  }
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 3u);
  EXPECT_EQ(words[5], 77u);
  EXPECT_EQ(words[6], 4u);
  // It runs on with the empty texts.
  Frames({counter}, 8, 0.1f);
  EXPECT_EQ(counter->GetTask()->GetCallDepth(), 0);
  EXPECT_EQ(DataLine(counter), "data:107,\"!\",1.500000,[30,40,50,60]");
}

}  // namespace
