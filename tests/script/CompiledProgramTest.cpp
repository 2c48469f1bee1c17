// Whole programs: source files compiled by ScriptProgram::CompileFromSource
// and run on a Script node through CallFunction.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/PathHelpers.h"
#include "script/CompilerFixture.h"
#include "script/ScriptSearchPath.h"
#include "script/WordLiterals.h"

namespace {

class CompiledProgramTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
  }
  void TearDown() override {
    scripts.clear();
    programs.clear();
    delete fileSystem;
    CompilerTest::TearDown();
  }

  // Loads (and so compiles) the source; an older program's caches of the
  // same name go first, since file times may not tell them from the source.
  std::shared_ptr<ScriptProgram> CompileFile(const std::string& name, const std::string& source) {
    std::remove(ChangeExtension(temp.Path(name).c_str(), "bin").c_str());
    temp.Write(name, source);
    auto program = NewProgram(temp.Path(name).c_str());
    program->CompileFromSource(false);
    programs.push_back(program);
    return program;
  }
  // A Script node running the program.
  Script* Node(const std::shared_ptr<ScriptProgram>& program) {
    auto* script = new Script;
    // Programs take ids from the registry too (for their events).
    script->SetId(MakeObjectId(0, uint32(IdRegistry::GetNextFreeNumber(0))));
    script->SetProgram(program.get(), program->GetVariableWordCount());
    scripts.emplace_back(script);
    return script;
  }
  static int AddressOf(const ScriptProgram& program, const char* function) {
    int index = program.GetSymbols().FindSymbol(function);
    return index < 0 ? -1 : program.GetSymbols().GetSymbol(index).address;
  }
  // Runs main() of a fresh node and answers its one-word result.
  Word RunMain(const std::string& source, bool* ran = nullptr) {
    auto program = CompileFile("main.script", source);
    EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED) << (Errors().empty() ? "" : Errors()[0].message);
    Word result[1] = {0xDEAD};
    bool done = Node(program)->CallFunction(AddressOf(*program, "main"), 0, result, 0, 1);
    if (ran) *ran = done;
    return result[0];
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::vector<std::shared_ptr<ScriptProgram>> programs;
};

struct ProgramCase {
  const char* name;
  const char* source;
  Word result;
};


TEST_F(CompiledProgramTest, ProgramsComputeTheirResults) {
  const ProgramCase cases[] = {
      {"recursion",
       "int fib(int n)\n{\n  if (n < 2) return n\n  return fib(n - 1) + fib(n - 2)\n}\n"
       "int main()\n{\n  return fib(15)\n}\n",
       I(610)},
      {"while with break and continue",
       "int main()\n{\n  int i = 0\n  int sum = 0\n  while (true)\n  {\n    i++\n    if (i > 10) break\n"
       "    if (i % 2 == 0) continue\n    sum += i\n  }\n  return sum\n}\n",
       I(1 + 3 + 5 + 7 + 9)},
      {"nested for loops, continue skips the step",
       "int main()\n{\n  int n = 0\n  for (int a = 0; a < 4; a++)\n    for (int b = 0; b < 3; b++)\n"
       "      n += a * b\n  int skipped = 0\n  for (int k = 0; k < 5; k++)\n  {\n    if (k == 2)\n    {\n"
       "      k = 3\n      continue\n    }\n    skipped++\n  }\n  return n * 100 + skipped\n}\n",
       I(18 * 100 + 4)},  // k = 3 is counted: the continue skipped the step
      // break and continue pop the locals of the blocks they leave, so the
      // locals declared after the loop sit where their offsets say.
      {"break and continue out of blocks with locals",
       "int main()\n{\n  int n = 0\n  for (int i = 0; i < 10; i++)\n  {\n    int t = i * 2\n    if (t > 6)\n    {\n"
       "      int u = t\n      break\n    }\n    if (t == 2)\n    {\n      float skip = 1.0\n      i++\n      "
       "continue\n"
       "    }\n    n += t\n  }\n  int after = 7\n  return n * 100 + after\n}\n",
       I((0 + 4 + 6) * 100 + 7)},  // i = 1 continues at i = 2 (no step)
      {"if, elseif and else",
       "int Grade(int x)\n{\n  if (x < 0) return -1\n  elseif (x == 0) return 0\n  else\n  {\n    return 1\n  }\n"
       "  return 99\n}\nint main()\n{\n  return Grade(-5) * 100 + Grade(0) * 10 + Grade(7)\n}\n",
       I(-100 + 0 + 1)},
      {"the conditional operator and logic",
       "int main()\n{\n  bool a = 3 > 2 && !(1 == 2)\n  int x = a ? 10 : 20\n  int y = 1 << 4 | 3\n"
       "  return x + y + (~0 & 5) + 0x10 - 17 % 5\n}\n",
       I(10 + 19 + 5 + 16 - 2)},
      {"vectors, members, indexes and tuples",
       "float3 v\nfloat main()\n{\n  v = (1.0, 2.0, 2.0)\n  float3 w = v * 2.0\n  w.x += 1.0\n  w[2] = 0.5\n"
       "  float l = v.GetLength()\n  return w.x + w.y + w[2] + l + (v + w).z\n}\n",
       F(3.0f + 4.0f + 0.5f + 3.0f + 2.5f)},
      {"int converts to float where a float is wanted",
       "float Half(float x)\n{\n  return x / 2.0\n}\nfloat main()\n{\n  float f = 3\n  return Half(5) + f\n}\n",
       F(2.5f + 3.0f)},
      {"globals, constants and script constants",
       "const int BASE = 0x20\nconst float SCALE = 2\nint counter[4]\nint main()\n{\n"
       "  counter[1] = Twice(LAMP_MAX)\n  counter[3] = BASE\n  return counter[1] + counter[3] + counter[0]\n}\n",
       I(14 + 32)},
      // A number's text is "1.5e" then '-' and "3": its value is read from
      // its own characters, never from what follows it in the source.
      {"a number ends where its characters end",
       "float main()\n{\n  float a = 1.5e-3\n  return a + 2.5e+1 + 0x1F-30\n}\n", F(1.5f - 3.0f + 2.5f + 1.0f + 1.0f)},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    Errors().clear();
    bool ran = false;
    EXPECT_EQ(RunMain(c.source, &ran), c.result);
    EXPECT_TRUE(ran);
  }
}

TEST_F(CompiledProgramTest, BothOperandsOfALogicalOperatorAreEvaluated) {
  EXPECT_EQ(RunMain("int calls\nbool Count()\n{\n  calls++\n  return true\n}\nint main()\n{\n"
                    "  bool a = false && Count()\n  bool b = true || Count()\n  return calls\n}\n"),
            I(2));
}

TEST_F(CompiledProgramTest, StatesTakeTheirArgumentsAndSleepForTheirSeconds) {
  auto program = CompileFile("main.script",
                             "int got\nstate void Start()\n{\n  goto Next(5, 0.25)\n}\n"
                             "state void Next(int v, float t)\n{\n  got = v\n  sleep t\n}\n");
  ASSERT_EQ(program->GetStatus(), PROGRAM_LINKED);
  Script* script = Node(program);
  ASSERT_TRUE(script->CallFunction(AddressOf(*program, "Start"), 0, nullptr, 0, 0));
  EXPECT_EQ(script->GetVariables()[0], I(5));
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(script->GetSleepDuration(), 0.25f);
}

TEST_F(CompiledProgramTest, StringsAreBuiltAndCompared) {
  Word result = RunMain(
      "string Name(int n)\n{\n  return \"item\" + n\n}\nstring main()\n{\n  string s = Name(4) + \"/\" + 1.5\n"
      "  if (s == \"item4/1.500000\") return s + \" ok\"\n  return s\n}\n");
  ASSERT_TRUE(IsScriptText(result));
  EXPECT_STREQ(WordToPointer<const char>(result), "item4/1.500000 ok");
}

TEST_F(CompiledProgramTest, EntitiesCallMethodsAndReadAndWriteProperties) {
  auto program = CompileFile("main.script",
                             "Lamp lamp\nfloat main()\n{\n  lamp.SetBrightness(4)\n  float left = lamp.Dim(1.5)\n"
                             "  return lamp.GetBrightness() + left + lamp.Add(1, 2)\n}\n");
  ASSERT_EQ(program->GetStatus(), PROGRAM_LINKED);
  Lamp lamp;
  lamp.SetId(MakeObjectId(0, 400));
  Script* script = Node(program);
  script->GetVariables()[0] = Word(uint32(lamp.GetId()));
  Word result[1] = {};
  ASSERT_TRUE(script->CallFunction(AddressOf(*program, "main"), 0, result, 0, 1));
  EXPECT_EQ(result[0], F(2.5f + 2.5f + 3.0f));
  EXPECT_EQ(lamp.brightness, 2.5f);
}

TEST_F(CompiledProgramTest, AnIndexBesideTheArrayIsTheVmsErrorForReadsAndWrites) {
  const char* sources[] = {
      "int before\nint arr[3]\nint after\nint main()\n{\n  int k = 3\n  return arr[k]\n}\n",
      "int before\nint arr[3]\nint after\nint main()\n{\n  int k = -1\n  arr[k] = 5\n  return before\n}\n",
      "float3 v\nfloat main()\n{\n  int k = 3\n  return (v * 1.0)[k]\n}\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    AnswerAllBoxes boxes;
    bool ran = true;
    RunMain(source, &ran);
    EXPECT_FALSE(ran);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_NE(boxes.last.find("out of range (0..2)"), std::string::npos) << boxes.last;
  }
}

TEST_F(CompiledProgramTest, ACallBeforeTheCalleesBodyFailsWhenRun) {
  AnswerAllBoxes boxes;
  bool ran = true;
  RunMain("int main()\n{\n  return Later()\n}\nint Later()\n{\n  return 1\n}\n", &ran);
  EXPECT_FALSE(ran);
  EXPECT_NE(boxes.last.find("Unknown address of local call (function is referenced before declared)"),
            std::string::npos);
}

// The program that includes a loaded script is linked at once: its external
// references hold the included program's addresses and the call runs there.
TEST_F(CompiledProgramTest, TwoScriptsWithAnIncludeRunOnceLinked) {
  SetScriptSearchPath(temp.Path("lib").c_str(), true);
  LogRecorder log;
  auto library = CompileFile(
      "lib/counter.script", "int count\nconst int STRIDE = 2\nint Step(int by)\n{\n  count += by\n  return count\n}\n");
  auto user = CompileFile("user.script",
                          "include counter\nScript other\nint main()\n{\n  other.count = 5\n"
                          "  return other.Step(other.STRIDE) + other.count\n}\n");
  ASSERT_EQ(library->GetStatus(), PROGRAM_LINKED);
  ASSERT_EQ(user->GetStatus(), PROGRAM_LINKED);
  EXPECT_TRUE(log.Contains("(Including '"));
  const SymbolTable& symbols = user->GetSymbols();
  ASSERT_EQ(symbols.GetExternRefCount(), 3);
  const char* names[] = {"count", "Step", "count"};
  const SymbolTable& librarySymbols = library->GetSymbols();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(symbols.GetExternRef(i).name, names[i]);
    EXPECT_EQ(user->GetCode()[symbols.GetExternRef(i).codeIndex],
              librarySymbols.GetSymbol(librarySymbols.FindSymbol(names[i])).address);
  }
  Script* counter = Node(library);
  Script* main = Node(user);
  main->GetVariables()[0] = Word(uint32(counter->GetId()));
  Word result[1] = {};
  ASSERT_TRUE(main->CallFunction(AddressOf(*user, "main"), 0, result, 0, 1));
  EXPECT_EQ(result[0], I(7 + 7));
  EXPECT_EQ(counter->GetVariables()[0], I(7));
}

TEST_F(CompiledProgramTest, StatusesOfTheTwoPasses) {
  LogRecorder log;
  EXPECT_EQ(CompileFile("a.script", "int x\nx\n")->GetStatus(), PROGRAM_PARSE_FAILED);
  auto failed = CompileFile("b.script", "void f()\n{\n  y = 1\n}\n");
  EXPECT_EQ(failed->GetStatus(), PROGRAM_COMPILE_FAILED);
  EXPECT_FALSE(failed->HasCode());
  EXPECT_TRUE(log.Contains("1 errors found"));
  auto missing = NewProgram(temp.Path("none.script").c_str());
  EXPECT_FALSE(missing->CompileFromSource(false));
  EXPECT_TRUE(log.Contains("Couldn't open script file '"));
  auto good = CompileFile("c.script", "stacksize = 40\nint f()\n{\n  return 1\n}\n");
  EXPECT_EQ(good->GetStatus(), PROGRAM_LINKED);
  EXPECT_EQ(good->GetStackSize(), 40);
  EXPECT_TRUE(log.Contains("Parsing '"));
  EXPECT_TRUE(log.Contains("Compiling '"));
  // Compiled (not linked): nothing happens without force; with force both
  // passes run again.
  good->SetStatus(PROGRAM_COMPILED);
  temp.Write("c.script", "int f()\n{\n  return 2\n}\nint g()\n{\n  return 3\n}\n");
  EXPECT_TRUE(good->CompileFromSource(false));
  EXPECT_EQ(good->GetSymbols().FindSymbol("g"), -1);
  EXPECT_TRUE(good->CompileFromSource(true));
  EXPECT_GE(good->GetSymbols().FindSymbol("g"), 0);
  EXPECT_EQ(good->GetStackSize(), kDefaultScriptStackSize);
}

}  // namespace
