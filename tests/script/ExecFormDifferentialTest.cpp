// The execution form against the one-instruction path on whole scripts: the
// demo's referee, workloads of every kind the form fuses or calls (locals,
// variables, arrays, vectors, texts, natives, recursion, states and sleeps,
// run-time errors, the loop limit) and mutations of a program in every
// construct of the language. Each runs twice, once through RunTask's form and
// once stepwise, and leaves the same log, error boxes, variables, stack, pc
// and state. (The whole script suite runs stepwise as well: see the
// script_tests_stepwise test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/StringPool.h"
#include "scene/Pivot.h"
#include "script/ScriptNodeFixture.h"

namespace {

// Set in the environment, every run of the suite goes one instruction at a time.
bool SuiteStepwise() { return std::getenv("KAVEL_SCRIPT_STEPWISE") != nullptr; }
const bool g_suiteStepwise = [] {
  SetRunTaskStepwise(SuiteStepwise());
  return true;
}();

struct DifferentialDraws {
  explicit DifferentialDraws(uint32 seed) : state(seed) {}
  int Below(int n) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % uint32(n));
  }
  uint32 state;
};

struct Outcome {
  std::vector<std::string> log;
  int boxes = 0;
  std::string lastBox;
  std::vector<Word> variables, stack;
  int pc = 0, depth = 0, state = 0;
  bool called = false;
};

class ExecFormDifferentialTest : public ScriptNodeTest {
 protected:
  void SetUp() override {
    ScriptNodeTest::SetUp();
    RegisterPivotClass();
    BuildDeclarationBlocks();
    InitScriptTypeSystem(&RecordError);
    RegisterClassTypeNames();
  }
  void TearDown() override {
    SetRunTaskStepwise(SuiteStepwise());
    ScriptNodeTest::TearDown();
  }

  // Loads the source, calls entry (a function without parameters) or, when
  // it is capitalised (a state), goes there, then runs frames of a quarter second with
  // a pivot that moves each frame as the "orbiter" and "lamp" variables.
  Outcome Run(const std::string& source, const char* entry, int frames, int limit, bool stepwise) {
    SetRunTaskStepwise(stepwise);
    ResetStringPool();
    Outcome outcome;
    LogRecorder log;
    AnswerAllBoxes boxes;
    scripts.clear();
    nodes.clear();
    auto* pivot = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    pivot->SetId(MakeObjectId(0, nextNumber++));
    nodes.emplace_back(pivot);
    Script* script = Load("same.script", source);
    if (!script->GetProgram() || !script->GetProgram()->HasCode()) return outcome;
    script->SetInstructionLimit(limit);
    std::vector<Word*> holders;
    for (const char* name : {"orbiter", "lamp"})
      if (Symbol(script, name)) {
        Variable(script, name) = Word(uint32(pivot->GetId()));
        holders.push_back(&Variable(script, name));
      }
    GamePlaying = true;
    const ScriptSymbol* symbol = Symbol(script, entry);
    if (symbol && std::isupper(static_cast<unsigned char>(entry[0]))) {
      script->GotoState(entry);
    } else if (symbol && symbol->type == VT_FUNCTION && symbol->address >= 0) {
      outcome.called = script->CallFunction(symbol->address, 0, nullptr, 0, 0);
    }
    for (int i = 0; i < frames; ++i) {
      pivot->SetWorldPos(float3(float(i), 0.5f * float(i), -float(i)));
      script->Update(0.25f, UPDATE_GAME);
    }
    // A script's line starts with the time it was written at.
    for (const LogRecorder::Line& line : log.Lines()) {
      // The fixture's fresh ids may meet an id in use after many runs; which
      // one differs from run to run.
      if (line.text.rfind("IdObject::SetId:", 0) == 0) continue;
      size_t text = line.text.find_first_not_of("0123456789.");
      bool timed = text != std::string::npos && text > 0 && line.text.compare(text, 2, ": ") == 0;
      outcome.log.push_back(line.channel + ": " + (timed ? line.text.substr(text + 2) : line.text));
    }
    outcome.boxes = boxes.count;
    outcome.lastBox = boxes.last;
    // The pivot's id differs from run to run; any other variable may hold a
    // number equal to it.
    for (int i = 0; i < script->GetVariableCount(); ++i) {
      Word* word = &script->GetVariables()[i];
      bool holder = std::find(holders.begin(), holders.end(), word) != holders.end();
      outcome.variables.push_back(holder && *word == Word(uint32(pivot->GetId())) ? Word(0xB0B) : *word);
    }
    if (ScriptTask* task = script->GetTask()) {
      outcome.stack.assign(task->data.GetBase(), task->data.top);
      outcome.pc = task->pc;
      outcome.depth = task->GetCallDepth();
    }
    outcome.state = script->GetState();
    GamePlaying = false;
    return outcome;
  }

  // Both ways; true when they agree.
  void ExpectSame(const std::string& source, const char* entry, int frames = 6, int limit = 1000000) {
    SCOPED_TRACE(source);
    Outcome fast = Run(source, entry, frames, limit, false);
    Outcome stepwise = Run(source, entry, frames, limit, true);
    EXPECT_EQ(fast.log, stepwise.log);
    EXPECT_EQ(fast.boxes, stepwise.boxes);
    EXPECT_EQ(fast.lastBox, stepwise.lastBox);
    EXPECT_EQ(fast.variables, stepwise.variables);
    EXPECT_EQ(fast.stack, stepwise.stack);
    EXPECT_EQ(fast.pc, stepwise.pc);
    EXPECT_EQ(fast.depth, stepwise.depth);
    EXPECT_EQ(fast.state, stepwise.state);
    EXPECT_EQ(fast.called, stepwise.called);
  }
};

// A referee in the shape games write them: persist references, a state that
// sleeps in a loop, text built from numbers and a pivot's position.
TEST_F(ExecFormDifferentialTest, ARefereeThatSleepsAndReportsAPivot) {
  const char* source =
      "persist Pivot orbiter\n"
      "int seconds\n"
      "\n"
      "void start()\n"
      "{\n"
      "  log(\"the round begins\")\n"
      "  goto Watching\n"
      "}\n"
      "\n"
      "state void Watching()\n"
      "{\n"
      "  while (true)\n"
      "  {\n"
      "    sleep 1.0\n"
      "    seconds++\n"
      "    float3 at = orbiter.GetWorldPos()\n"
      "    log(\"second \" + seconds + \": the orbiter is at \" + at.x + \", \" + at.z)\n"
      "  }\n"
      "}\n"
      "\n";
  ExpectSame(source, "start", 12);
}

TEST_F(ExecFormDifferentialTest, WorkloadsOfEveryKind) {
  struct Case {
    const char* name;
    const char* source;
    const char* entry;
    int limit;
  } cases[] = {
      {"recursion", "int r\nint fib(int n)\n{\n  if (n < 2) return n\n  return fib(n - 1) + fib(n - 2)\n}\n"
                    "void main()\n{\n  r = fib(15)\n}\n", "main", 1000000},
      {"int loop and compound assignments",
       "int sum\nint other\nvoid main()\n{\n  int k = 5\n  for (int i = 0; i < 500; i++)\n  {\n"
       "    sum = sum + (i % 7) * 3\n    k += i\n    k -= 2\n    k *= 3\n    k /= 2\n    k = k % 1000\n"
       "    k = (k << 1) >> 1\n    if (i >= 250 && k != 3) other += k\n  }\n  other -= sum / 4\n}\n",
       "main", 1000000},
      {"float loop and conversions",
       "float x\nfloat y\nvoid main()\n{\n  float a = 1.5\n  for (int i = 0; i < 300; i++)\n  {\n"
       "    a = a * 0.99 + i\n    a += 0.25\n    if (a > 100.0) a -= 50.0\n    x += a / 3.0\n    y = i\n  }\n}\n",
       "main", 1000000},
      {"a local's sums with another local's operation",
       "int r\nfloat f\nvoid main()\n{\n  int sum = 1\n  float s = 0.5\n  float x = 2.0\n  int z = 3\n"
       "  for (int i = -100; i < 100; i++)\n  {\n    sum = sum + i % 7\n    sum = sum + i * -3\n"
       "    s = s + x * 0.5\n    x = x + 1.0\n  }\n  sum = sum + z / 0\n  s = s + x / 0.0\n  r = sum\n  f = s\n}\n",
       "main", 1000000},
      {"two dependent float statements",
       "float r\nvoid main()\n{\n  float x = 0.0\n  float y = 0.0\n  for (int i = 0; i < 1000; i++)\n  {\n"
       "    x = x * 0.999 + 1.0\n    y = y * 0.5 + x\n    x = x - 0.5 * 2.0\n    y = y - 1.5 - x\n  }\n  r = x + y\n}\n",
       "main", 1000000},
      {"the loop limit among two dependent float statements",
       "float r\nvoid main()\n{\n  float x = 0.0\n  float y = 0.0\n  for (int i = 0; i < 1000; i++)\n  {\n"
       "    x = x * 0.999 + 1.0\n    y = y * 0.5 + x\n  }\n  r = x + y\n}\n",
       "main", 1005},
      {"one-operand operations", "int n\nfloat f\nvoid main()\n{\n  float v = 1.5\n  int k = 3\n"
                                 "  for (int i = 0; i < 50; i++)\n  {\n    n++\n    n--\n    n++\n    k--\n"
                                 "    v = -v\n    f = f + v\n    f = -f * 0.5\n  }\n  n = n + k\n}\n", "main", 1000000},
      {"the loop limit among one-operand operations",
       "int n\nfloat f\nvoid main()\n{\n  float v = 1.5\n  for (int i = 0; i < 50; i++)\n  {\n    n++\n"
       "    v = -v\n    f = f + v\n  }\n}\n", "main", 203},
      {"the loop limit among a local's sums",
       "int r\nvoid main()\n{\n  int sum = 1\n  for (int i = 0; i < 1000; i++)\n    sum = sum + i % 7\n  r = sum\n}\n",
       "main", 1003},
      {"remainders by constants of every sign and size",
       "int r\nvoid main()\n{\n  for (int i = -300; i < 300; i++)\n  {\n    int big = i * 7654321\n"
       "    r = r * 31 + i % 7 + big % 9 + big % 2147483647 + (big - 2147483647 - 1) % 1000 + i % 1\n  }\n}\n",
       "main", 1000000},
      {"vectors", "float3 p\nfloat r\nvoid main()\n{\n  float3 v = (1.0, 0.5, 0.25)\n  float3 g = (0.0, -9.8, 0.0)\n"
                  "  float dt = 0.02\n  for (int i = 0; i < 100; i++)\n  {\n    v = v + g * 0.01\n    p = p + v * 0.01\n"
                  "    v = v - g * dt\n    r = r + dt * dt\n"
                  "    p.y = p.y / 2.0\n  }\n  r = p.x + p.y + p.z + v.GetLength()\n}\n", "main", 1000000},
      {"arrays", "int a[16]\nint b[8]\nint total\nvoid main()\n{\n  for (int i = 0; i < 16; i++) a[i] = i * i\n"
                 "  for (int i = 0; i < 8; i++) b[i] = a[i + 8] - a[i]\n  for (int i = 0; i < 8; i++) total += b[i]\n"
                 "  total += a[total % 16]\n}\n", "main", 1000000},
      {"texts", "string s\nvoid main()\n{\n  for (int i = 0; i < 20; i++)\n    s = s + \"item\" + i\n"
                "  log(s)\n}\n", "main", 1000000},
      {"natives", "Lamp lamp\nint total\nvoid main()\n{\n  for (int i = 0; i < 50; i++)\n"
                  "    total = total + Twice(i)\n  log(\"twice \" + total)\n}\n", "main", 1000000},
      {"a member call on a pivot", "Pivot orbiter\nfloat3 at\nvoid main()\n{\n  for (int i = 0; i < 10; i++)\n"
                                    "  {\n    orbiter.SetWorldPos((1.0 * i, 2.0, 3.0))\n    at = at + orbiter.GetWorldPos()\n"
                                    "  }\n}\n", "main", 1000000},
      {"states, sleeps and a counter",
       "int ticks\nfloat slept\nstate void Loop()\n{\n  int local = 2\n  while (true)\n  {\n    ticks += local\n"
       "    slept += sleep 0.3\n    local++\n    sleepframe\n  }\n}\n", "Loop", 1000000},
      {"division by zero", "int q\nfloat f\nvoid main()\n{\n  int z = 0\n  q = 7 / z\n  f = 1.0 / 0.0\n  q += 3\n}\n",
       "main", 1000000},
      {"an index out of range", "int a[4]\nvoid main()\n{\n  for (int i = 0; i < 6; i++) a[i] = i\n}\n", "main",
       1000000},
      {"a call on none", "Pivot nobody\nvoid main()\n{\n  nobody.SetWorldPos((1.0, 2.0, 3.0))\n}\n", "main", 1000000},
      {"the loop limit", "int n\nvoid main()\n{\n  while (true) n++\n}\n", "main", 777},
      {"the loop limit in a counting loop", "int n\nvoid main()\n{\n  for (int i = 0; i < 100000; i++) n += i\n}\n",
       "main", 999},
      {"the loop limit in a deep call", "int n\nint f(int k)\n{\n  for (int i = 0; i < k; i++) n += i\n  return n\n}\n"
                                        "void main()\n{\n  while (true) f(9)\n}\n", "main", 5003},
      {"a deep recursion", "int f(int k)\n{\n  return f(k + 1) + 1\n}\nvoid main()\n{\n  f(0)\n}\n", "main", 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSame(c.source, c.entry, 6, c.limit);
  }
}

// Every operation in every shape the form fuses it into (with a constant, a
// local's compound assignment, a test and its jump, a store, a local's sum),
// whether it has a handler of its own or runs through its family's shared
// one; and the instruction limit reached along the loop's body, at every
// instruction of it around the two-operation float statements, so inside
// each of those ops.
TEST_F(ExecFormDifferentialTest, EveryOperationInEveryFusedShape) {
  struct Operation {
    const char* type;
    const char* op;
  };
  const Operation operations[] = {
      {"int", "+"},   {"int", "-"},   {"int", "*"},   {"int", "/"},    {"int", "%"},    {"int", "<<"},
      {"int", ">>"},  {"int", "&"},   {"int", "|"},   {"int", "^"},    {"int", "<"},    {"int", ">"},
      {"int", "<="},  {"int", ">="},  {"int", "=="},  {"int", "!="},   {"float", "+"},  {"float", "-"},
      {"float", "*"}, {"float", "/"}, {"float", "<"}, {"float", ">"},  {"float", "<="}, {"float", ">="},
      {"float", "=="}, {"float", "!="}, {"bool", "&&"}, {"bool", "||"}, {"bool", "=="}, {"bool", "!="},
  };
  for (const Operation& operation : operations) {
    std::string type = operation.type, op = operation.op;
    bool compares = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
    bool logical = type == "bool";
    // The result type of "a op b", and constants of the operands' type.
    std::string result = compares || logical ? "bool" : type;
    std::string k = type == "float" ? "1.5" : type == "bool" ? "true" : "3";
    std::string start = type == "float" ? "2.5" : type == "bool" ? "false" : "7";
    std::string source = "int hits\n" + result + " r\n" + type + " w\nvoid main()\n{\n  " + type + " a = " + start +
                         "\n  " + type + " b = " + k + "\n  " + result + " c = r\n  for (int i = 0; i < 40; i++)\n  {\n";
    source += type == "bool" ? "    b = i % 3 == 0\n" : "    b = i % 5 + 1\n";
    if (!compares && !logical) {
      source += "    a = a " + op + " " + k + "\n";       // a local's compound assignment with a constant
      source += "    a = a " + op + " b\n";               // with another local
      source += "    c = c + (b " + op + " " + k + ")\n";  // a local's sum with an operation
      source += "    w = b " + op + " " + k + "\n";       // stored in a variable
      if (type == "float") {
        // Two-operation float statements on a local.
        source += "    a = (a " + op + " 0.75) + 0.5\n";
        source += "    a = (a " + op + " 1.25) * b\n";
        source += "    a = (a " + op + " 0.5) - b\n";
      }
      source += "    if (i % 4 == 0) a = b\n";            // keeps a small
    } else {
      source += "    if (a " + op + " " + k + ") hits++\n";  // a test on a local and a constant
    }
    source += "    if ((a " + op + " b) " + (result == "bool" ? "== true" : "!= a") + ") hits += 2\n";
    source += "    r = a " + op + " b\n";
    source += "  }\n}\n";
    SCOPED_TRACE(type + " " + op);
    ExpectSame(source, "main", 1);
    // Every limit over one pass of the body where it holds the two-operation
    // float statements; every fifth elsewhere.
    int step = type == "float" && !compares ? 1 : 5;
    for (int limit = 60; limit < 110 && !HasFailure(); limit += step) ExpectSame(source, "main", 1, limit);
    if (HasFailure()) break;
  }
}

// A local's statement with an operation of two other locals (float3
// integration, float and int accumulation, other value types through the
// operations' switch, a local on both sides, a function's parameters), a
// local's operation with an array element indexed by a local (sums of every
// kind, an index out of range either way) and the store of a local's two
// operations with constants (into array elements, locals and variables,
// ints wrapping), each one op; and the instruction
// limit reached at every instruction of a pass of the loop, so inside each.
TEST_F(ExecFormDifferentialTest, StatementsOnLocalsAndArrayElements) {
  struct Case {
    const char* name;
    const char* body;  // the loop's body, i counting from 0 to 40
  } cases[] = {
      {"float3 integration", "    v = v + g * dt\n    p = p - v * dt\n    v = v + v * dt\n"},
      {"float accumulations", "    s = s + x * y\n    s = s - x * dt\n    s = s * (x - y)\n    x = x + s * s\n"
                              "    y = y - (x + dt)\n"},
      {"other value types and operations",
       "    n = n + k * m\n    n = n ^ (k & m)\n    n = n - (k << m)\n    v = v + dt * g\n    b = b && (x < y)\n"
       "    w = w - h * dt\n    v = v - (g - v)\n"},
      {"divisions stay apart", "    n = n + k / m\n    s = s + x / y\n    m = i % 3\n    y = i % 2\n"},
      {"sums of array elements", "    ints[i % 8] = i * 3 - 5\n    floats[i % 4] = dt * i\n    int j = i % 8\n"
                                 "    n = n + ints[j]\n    s = s + floats[j % 4]\n    m = m * ints[j]\n    k = k - ints[j]\n"
                                 "    b = b || (s < floats[j % 4])\n"},
      {"stores of two operations with constants",
       "    int j = i % 8\n    ints[j] = j * 3 - 5\n    floats[j % 4] = x * 0.5 + 1.25\n    k = m * 3 + 7\n"
       "    y = s - 1.5 * 2.0\n    total = n * 65537 + 2147483647\n    sum = dt - 0.5 - 0.25\n"
       "    n = k * -3 - 2147483647\n    x = y * 0.5 + 0.25\n    m = (k - 4) * 3\n    k = (m + 2147483000) * 7\n"
       "    s = (x - 0.5) * 2.0\n"},
      {"an index past the end", "    int j = i - 30\n    n = n + ints[j]\n"},
      {"an index below zero", "    int j = 5 - i\n    n = n + ints[j]\n"},
  };
  const std::string declarations =
      "int ints[8]\nfloat floats[4]\nint total\nfloat3 position\nfloat sum\n"
      "float3 step(float3 p, float3 v, float dt)\n{\n  p = p + v * dt\n  return p\n}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = declarations +
                         "void main()\n{\n  float3 p = (1.0, 2.0, 3.0)\n  float3 v = (0.5, 0.25, -1.0)\n"
                         "  float3 g = (0.0, -9.8, 0.0)\n  float2 w = (1.0, 2.0)\n  float2 h = (0.5, -0.5)\n"
                         "  float dt = 0.125\n  float s = 1.5\n  float x = 0.75\n  float y = 2.0\n  int n = 7\n"
                         "  int k = 3\n  int m = 1\n  bool b = true\n  for (int i = 0; i < 40; i++)\n  {\n" +
                         c.body +
                         "    m = m % 5 + 1\n    s = s % 100.0\n  }\n  position = step(p, v, dt) + g\n"
                         "  sum = s + x + y + w.x + w.y\n  total = n + k + m\n  if (b) total++\n}\n";
    ExpectSame(source, "main", 1);
    for (int limit = 30; limit < 110 && !HasFailure(); ++limit) ExpectSame(source, "main", 1, limit);
    if (HasFailure()) break;
  }
}

// Mutations of a program that uses every construct: whatever still compiles
// runs the same both ways, and so do the instruction limits it meets.
TEST_F(ExecFormDifferentialTest, MutatedPrograms) {
  const char* const valid =
      "int x\nfloat3 v\nLamp lamp\nint arr[4]\nconst int C = 3\nstring s\n"
      "int f(int a, float b)\n{\n  if (a > 1) return a - 1\n  elseif (b < 1.0) return 2\n  return a * C\n}\n"
      "state void Later(int k)\n{\n  sleep 0.5\n  x += k\n  goto Later(k + 1)\n}\n"
      "void main()\n{\n  for (int i = 0; i < 3; i++)\n  {\n    if (i == 1) arr[0] = 1\n    arr[i] = f(i, 0.5)\n  }\n"
      "  while (x < 10)\n  {\n    x += 2\n    if (x == 4) continue\n    if (x == 6) break\n  }\n"
      "  v = (1.0, 2.0, 3.0) * 2.0\n  v.y = v[2] + v.GetLength()\n  if (lamp) lamp.SetBrightness(v.x)\n"
      "  x = Twice(x) > 4 ? 1 : 2\n  x++\n  s = \"text\" + x\n  float g = 1.0 * x / 2.0\n  x = x * 5 % 3\n"
      "  goto Later(x)\n}\n";
  const char* const pieces[] = {"1",  "2.5", "x",  "i",   "+",   "-",  "*",  "/",  "%",     "<",  ">=", "==",
                                "(",  ")",   "{",  "}",   "\n",  "[",  "]",  "x++", "--",  "= ", "+= ", "0",
                                "-1", "v",   "s",  "arr", "f(",  ",",  "C",  "while", "if", "sleep ", "return "};
  {
    CompiledCode out;
    ASSERT_TRUE(Compile(valid, out)) << (Errors().empty() ? "" : Errors()[0].message);
  }
  DifferentialDraws draws(20261214);
  int compared = 0;
  for (int round = 0; round < 150; ++round) {
    std::string source = valid;
    for (int n = draws.Below(4); n > 0; --n) {
      size_t at = size_t(draws.Below(int(source.size())));
      if (draws.Below(2))
        source.erase(at, 1 + size_t(draws.Below(4)));
      else
        source.insert(at, pieces[draws.Below(int(std::size(pieces)))]);
    }
    CompiledCode out;
    symbols.Clear();
    if (!Compile(source, out)) continue;
    ++compared;
    ExpectSame(source, "main", 4, 200 + draws.Below(3000));
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, 20);
}

}  // namespace
