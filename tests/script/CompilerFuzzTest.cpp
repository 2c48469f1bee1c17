// Random token soups and mutated programs: every compilation ends, and the
// code of every one that succeeds is well formed: whole instructions up to
// its closing CMD_EXIT, jumps and calls landing on instruction starts; it
// passes the check that code read from a cache must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/LogRecorder.h"
#include "script/CompilerFixture.h"
#include "script/ScriptCodeCheck.h"

namespace {

struct Draws {
  explicit Draws(uint32 seed) : state(seed) {}
  int Below(int n) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % uint32(n));
  }
  uint32 state;
};

const char* const kPieces[] = {
    "int ",      "float ", "float3 ", "string ",    "Lamp ",  "state ", "void ", "const ", "persist ",
    "x",         "y",      "f",       "main",       "lamp",   "v",      "(",     ")",      "{",
    "}",         "[",      "]",       ",",          ";",      ".",      "=",     "+=",     "++",
    "--",        "+",      "-",       "*",          "/",      "%",      "<",     ">=",     "==",
    "&&",        "||",     "!",       "?",          ":",      "1",      "2.5",   "0x1F",   "\"s\"",
    "\n",        "\n",     "if",      "else",       "elseif", "while",  "for",   "break",  "continue",
    "return",    "goto",   "sleep",   "sleepframe", "self",   "none",   "true",  "Twice",  "include",
    "stacksize", "#",      "//",      "/*",         "*/",     " ",      "\xff",  "GetX",   "SetBrightness",
    "x",         "=",
};

const char* const kValidProgram =
    "int x\nfloat3 v\nLamp lamp\nint arr[4]\nconst int C = 3\n"
    "int f(int a, float b)\n{\n  if (a > 1) return a - 1\n  elseif (b < 1.0) return 2\n  return a * C\n}\n"
    "state void s(int k)\n{\n  sleep 1.0\n  goto s(k + 1)\n}\n"
    "void main()\n{\n  for (int i = 0; i < 3; i++)\n  {\n    if (i == 1) arr[0] = 1\n    arr[i] = f(i, 0.5)\n  }\n"
    "  while (x < 10)\n  {\n    x += 2\n    if (x == 4) continue\n    if (x == 6) break\n  }\n  v = (1.0, 2.0, 3.0) * "
    "2.0\n"
    "  v.y = v[2] + v.GetLength()\n  if (lamp) lamp.SetBrightness(v.x)\n  x = Twice(x) > 4 ? 1 : 2\n  x++\n"
    "  string s = \"text\"\n}\n";

// Instruction starts, or an empty set when the code is not whole.
std::set<int> InstructionStarts(const std::vector<int32>& code) {
  std::set<int> starts;
  int pc = 0;
  while (pc < int(code.size())) {
    int length = GetInstructionLength(code.data(), int(code.size()), pc);
    if (length == 0) return {};
    starts.insert(pc);
    pc += length;
  }
  return starts;
}

void ExpectWellFormed(const std::vector<int32>& code) {
  ASSERT_FALSE(code.empty());
  std::set<int> starts = InstructionStarts(code);
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(code[size_t(*starts.rbegin())], CMD_EXIT);
  for (int pc : starts) {
    int32 opcode = code[size_t(pc)];
    if (opcode == CMD_JUMP || opcode == CMD_JUMPIF || opcode == CMD_JUMPIFNOT) {
      EXPECT_EQ(starts.count(pc + 2 + code[size_t(pc) + 1]), 1u) << "jump at " << pc;
    }
    if (opcode == CMD_LOCAL_CALL || opcode == CMD_GOTO || opcode == CMD_EXTERNAL_GOTO) {
      EXPECT_TRUE(code[size_t(pc) + 1] == -1 || starts.count(code[size_t(pc) + 1])) << "target at " << pc;
    }
  }
}

class CompilerFuzzTest : public CompilerTest {
 protected:
  // Runs main() when there is a main without parameters or result; a run
  // that ends by returning must leave nothing on the data stack. Answers
  // whether it got there.
  bool RunsBalanced(const CompiledCode& out) {
    int index = symbols.FindSymbol("main");
    if (index < 0 || symbols.GetSymbol(index).type != VT_FUNCTION || symbols.GetSymbol(index).address < 0) return false;
    const DeclarationBlock& block = GetCurrentScriptBlock();
    int method = symbols.GetSymbol(index).index;
    if (method < 0 || method >= block.GetMethodCount()) return false;
    const Signature& signature = block.GetMethod(method).signature;
    if (signature.argumentCount != 0 || signature.resultType != VT_VOID) return false;
    Script* script = MakeScript(out.code, std::max(variableWords, 1), "fuzz.script", 256);
    script->SetInstructionLimit(20000);
    bool ran = script->CallFunction(symbols.GetSymbol(index).address, 0, nullptr, 0, 0);
    ScriptTask* task = script->GetTask();
    if (!ran || script->GetState() != SCRIPT_READY || !task || task->GetCallDepth() != 0) return false;
    EXPECT_EQ(task->data.GetSize(), 0);
    return true;
  }
  AnswerAllBoxes boxes;  // run-time errors of the random programs
};

TEST_F(CompilerFuzzTest, TokenSoupsAndMutationsEndAndLeaveWellFormedCode) {
  LogRecorder quiet;
  Draws draws(20261213);
  int compiled = 0;
  int balanced = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string source;
    if (round % 2 == 0) {
      for (int n = draws.Below(60); n > 0; --n) source += kPieces[draws.Below(int(std::size(kPieces)))];
      if (draws.Below(2)) source = "void main()\n{\n" + source + "\n}\n";
    } else {
      source = kValidProgram;
      for (int n = 1 + draws.Below(4); n > 0; --n) {
        size_t at = size_t(draws.Below(int(source.size())));
        switch (draws.Below(4)) {
          case 0:
            source.erase(at, 1 + size_t(draws.Below(6)));
            break;
          case 1:
            source.insert(at, kPieces[draws.Below(int(std::size(kPieces)))]);
            break;
          case 2:
            source.insert(at, source.substr(at, size_t(draws.Below(20))));
            break;
          default: {
            // A NUL byte, half of the time inside the text constant.
            size_t quote = source.find('"');
            if (quote != std::string::npos && draws.Below(2)) at = std::min(source.size(), quote + 1 + size_t(draws.Below(4)));
            source.insert(at, 1, '\0');
            break;
          }
        }
      }
    }
    SCOPED_TRACE(source);
    symbols.Clear();
    CompiledCode out;
    if (Compile(source, out)) {
      ++compiled;
      ExpectWellFormed(out.code);
      std::vector<uint8> starts;
      std::string error;
      EXPECT_TRUE(CheckScriptCode(out.code.data(), int(out.code.size()), starts, error)) << error;
      EXPECT_EQ(out.lineTable.back(), int(out.code.size()));
      balanced += RunsBalanced(out);
    } else {
      EXPECT_TRUE(out.code.empty());
    }
    if (HasFailure()) break;
  }
  // The unmutated program compiles, and so do some of the others.
  CompiledCode out;
  ASSERT_TRUE(Compile(kValidProgram, out));
  ExpectWellFormed(out.code);
  EXPECT_TRUE(RunsBalanced(out));
  EXPECT_GT(compiled, 100);
  EXPECT_GT(balanced, 20);
}

}  // namespace
