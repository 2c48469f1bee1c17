// Sources that are long, deep or broken: buffers grow with them, nesting
// stops at its limit with an error, and every broken end of file fails the
// pass instead of hanging it.
#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "script/CompilerFixture.h"
#include "script/ScriptCompilerContext.h"

namespace {

class CompilerLimitsTest : public CompilerTest {};

TEST_F(CompilerLimitsTest, LongSourcesCompileWhole) {
  // 6000 statements: more lines than a fixed table of 4096 would hold, and
  // more code words than the source has bytes.
  std::string source = "int x\nvoid main()\n{\n";
  for (int i = 0; i < 6000; ++i) source += "x=x+1\n";
  source += "}\n";
  CompiledCode out;
  ASSERT_TRUE(Compile(source, out));
  EXPECT_GT(out.code.size(), source.size() / 4 + 16);
  ASSERT_EQ(out.lineTable.size(), 6000u + 5u);
  // Line 4 + k starts statement k, each 12 words.
  EXPECT_EQ(out.lineTable[2 + 100], 100 * 12);
  EXPECT_EQ(out.lineTable.back(), int(out.code.size()));

  // A long step and a long body: the step still follows the body whole.
  std::string step = "x = x";
  for (int i = 0; i < 500; ++i) step += " + 1";
  std::string loop =
      "int x\nint main()\n{\n  int n = 0\n  for (x = 0; x < 1000; " + step + ")\n    n++\n  return n\n}\n";
  CompiledCode looped;
  ASSERT_TRUE(Compile(loop, looped));
  Script* script = MakeScript(looped.code, variableWords);
  Word result[1] = {};
  ASSERT_TRUE(script->CallFunction(symbols.GetSymbol(symbols.FindSymbol("main")).address, 0, result, 0, 1));
  EXPECT_EQ(result[0], IntToWord(2));
}

TEST_F(CompilerLimitsTest, SixteenArgumentsAndElementsAreTheMost) {
  std::string parameters, arguments, sum;
  for (int i = 0; i < 16; ++i) {
    parameters += std::string(i ? ", " : "") + "int a" + std::to_string(i);
    arguments += std::string(i ? ", " : "") + std::to_string(i + 1);
    sum += std::string(i ? " + " : "") + "a" + std::to_string(i);
  }
  CompiledCode out;
  ASSERT_TRUE(Compile(
      "int Sum(" + parameters + ")\n{\n  return " + sum + "\n}\nint main()\n{\n  return Sum(" + arguments + ")\n}\n",
      out));
  Script* script = MakeScript(out.code, variableWords);
  Word result[1] = {};
  ASSERT_TRUE(script->CallFunction(symbols.GetSymbol(symbols.FindSymbol("main")).address, 0, result, 0, 1));
  EXPECT_EQ(result[0], IntToWord(136));

  LogRecorder log;
  EXPECT_FALSE(Compile("int Sum(" + parameters + ", int extra)\n{\n  return 0\n}\n", out));
  EXPECT_TRUE(log.Contains("Declaration error in line 1: Too many parameters"));
  Errors().clear();
  // Sixteen elements form no type; the list is read whole and refused.
  EXPECT_FALSE(Compile("int x\nvoid main()\n{\n  x = (" + arguments + ")\n}\n", out));
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0].message, "Elements in tuple did not match with any known data type. Types must match exactly.");
}

TEST_F(CompilerLimitsTest, DeepNestingStopsWithAnError) {
  struct DeepCase {
    std::string source;
    const char* message;
  };
  const int depth = 5000;
  const DeepCase cases[] = {
      {"int x\nvoid main()\n{\n  x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "\n}\n",
       "Expression nested too deep (200 levels is maximum)"},
      {"bool x\nvoid main()\n{\n  x = " + std::string(depth, '!') + "true\n}\n",
       "Expression nested too deep (200 levels is maximum)"},
      {"void main()\n{\n" + std::string(depth, '{') + "\n" + std::string(depth, '}') + "\n}\n",
       "Statements nested too deep (200 is maximum)"},
      {"void main()\n{\n" +
           [] {
             std::string chain;
             for (int i = 0; i < depth; ++i) chain += "if (true)\n";
             return chain;
           }() +
           "  main()\n}\n",
       "Statements nested too deep (200 is maximum)"},
  };
  for (const DeepCase& c : cases) {
    Errors().clear();
    CompiledCode out;
    EXPECT_FALSE(Compile(c.source, out));
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0].message, c.message);
  }
  // Within the limit nesting compiles.
  CompiledCode out;
  EXPECT_TRUE(
      Compile("int x\nvoid main()\n{\n  x = " + std::string(150, '(') + "1" + std::string(150, ')') + "\n}\n", out));
}

TEST_F(CompilerLimitsTest, BrokenEndsOfFileFailThePass) {
  struct BrokenCase {
    std::string source;
    const char* message;  // the first error, of either pass
  };
  const BrokenCase cases[] = {
      {"int a\n/* open", "Declaration error in line 2: Comment begin without matching end"},
      {"int a\nvoid f()\n{\n  /* open\n}\n", "Declaration error in line 4: Comment begin without matching end"},
      {"string s\nvoid f()\n{\n  s = \"open\n}\n", "Declaration error in line 4: String without closing '\"'"},
      {"string s\nvoid f()\n{\n  s = \"", "Declaration error in line 4: String without closing '\"'"},
      {"void f()\n{\n  f()\n", "Declaration error in line 4: '{' on line 2 did not have matching '}'"},
      {std::string("void f()\n{\n  f()\n  \xff\n}\n"), "Error in line 4: Unexpected token '\xff'"},
      {std::string("\xff\n"), "Declaration error in line 1: Unexpected token '\xff'"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.source);
    LogRecorder log;
    Errors().clear();
    InitScriptTypeSystem(nullptr);  // code-pass errors are logged too
    CompiledCode out;
    EXPECT_FALSE(Compile(c.source, out));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].text, c.message);
    EXPECT_TRUE(out.code.empty());
  }
  // The code pass alone meets the end inside the function itself.
  InitScriptTypeSystem(&RecordError);
  std::string source = "void f()\n{\n  f()\n";
  MemoryReader reader(source.data(), int(source.size()));
  ParseDeclarations(reader, symbols, GetCurrentScriptBlock(), nullptr);
  CompiledCode out;
  EXPECT_FALSE(CompileProgram(reader, symbols, out));
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0].message, "Unexpected end of file");
}

// Integer texts wrap to 32 bits; a decimal text too long for 64 bits
// saturates first (as the library read of long texts does), and reading
// stops at the first character that is no digit.
TEST(ScriptIntegerTextTest, LongTextsWrapOrSaturateAndHexReadsAfterTheX) {
  struct Case {
    const char* text;
    int32 value;
  };
  const Case cases[] = {
      {"0", 0},
      {"100", 100},
      {"2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967301", 5},
      {"999999999999999999", int32(uint32(999999999999999999ull))},
      {"1000000000000000001", int32(uint32(1000000000000000001ull))},
      {"18446744073709551615", -1},
      {"99999999999999999999", -1},
      {"0x1F", 31},
      {"0xFFFFFFFFF", -1},
      {"12.5", 12},
      {"7e3", 7},
      {"-5", -5},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseScriptInteger(c.text), c.value) << c.text;
}

}  // namespace
