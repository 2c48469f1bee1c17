// Compile errors: source text to the first message and its line, for the
// declaration pass (logged) and the code pass (through the error callback).
#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "script/CompilerFixture.h"

namespace {

// Fixture for error cases: each case compiles one source text and is judged only by its first
// error, taken from the log for the declaration pass and from the error callback for the code
// pass.
class CompilerErrorTest : public CompilerTest {
 protected:
  // "line: message" of the first error, "" when the source compiles.
  std::string FirstError(const std::string& source) {
    // The recorder is made before the compile so that it holds the lines logged during it;
    // declaration-pass errors reach the test only through these lines.
    LogRecorder log;
    // Errors() is a static vector shared by every test and case, so it is emptied here; otherwise
    // an earlier case's code-pass error would be taken as this one's.
    Errors().clear();
    CompiledCode out;
    // ok is false when either pass fails; the text that is returned still comes from the log or
    // the callback, not from ok.
    bool ok = Compile(source, out);
    // Log lines are scanned in order and the first matching one wins, so a declaration error is
    // reported ahead of any code-pass error recorded in the same compile.
    for (const LogRecorder::Line& line : log.Lines()) {
      int number = 0;
      // 1100 bytes leave room for the 1023 characters that %1023[ lets sscanf store, plus the
      // terminating NUL.
      char message[1100] = {};
      // sscanf answers 2 only when the line has the declaration-error shape and a non-empty
      // message follows the number; any other log line is skipped.
      if (std::sscanf(line.text.c_str(), "Declaration error in line %d: %1023[^\n]", &number, message) == 2)
        return std::to_string(number) + ": " + message;
    }
    // Only the first callback error is given, although the code pass can record several for one
    // function (see the last test).
    if (!Errors().empty()) return std::to_string(Errors()[0].line) + ": " + Errors()[0].message;
    // An empty text means success; a failure that neither logged nor called back gets a message of
    // its own, so no expected error can match it.
    return ok ? "" : "failed without a message";
  }
};

// One source text and the error expected from it, written in the form FirstError returns.
struct ErrorCase {
  const char* source;
  const char* error;  // "line: message"
};

// Most cases sit in a function f after a few declarations.
#define IN_F(body) "int i\nfloat3 v\nLamp lamp\nint arr[3]\nconst int C = 1\nvoid f()\n{\n" body "\n}\n"

// Errors found while the declarations are read, before any code is generated.
TEST_F(CompilerErrorTest, DeclarationPass) {
  const ErrorCase cases[] = {
      {"foo\n", "1: Unexpected token 'foo'"},
      {"\n\nstate signal void f(entity a, entity b, float c)\n{\n}\n", "3: State function can't receive signals"},
      {"persist x\n", "1: Type expected"},
      {"int 5\n", "1: literal expected"},
      {"void f()\n{\n}\nvoid f.(\n", "4: Literal expected after '.'"},
      {"void g.h()\n{\n}\n", "1: Nested declaration on unknown function 'g'"},
      {"int a\nvoid a.h()\n{\n}\n", "2: Nested declaration on non-function 'a'"},
      {"void f()\n{\n}\nvoid f()\n{\n}\n", "4: Function-name is already used"},
      {"persist void f()\n{\n}\n", "1: Illegal type modifier on function"},
      {"void f(x)\n{\n}\n", "1: Type expected"},
      {"void f(int)\n{\n}\n", "1: Literal expected after type"},
      {"void f(int a int b)\n{\n}\n", "1: Missing ')'"},
      {"signal int f(entity a, entity b, float c)\n{\n}\n", "1: Signal function must return void"},
      {"signal void f(entity a)\n{\n}\n",
       "1: Signal function must take three parameters (entity caller, entity activator, float value)"},
      {"void f()\nint x\n", "2: Missing '{'"},
      {"void f()\n{\n  if (x) {\n}\n", "5: '{' on line 2 did not have matching '}'"},
      {"int a\nfloat a\n", "2: Identifier is already declared"},
      {"state int a\n", "1: State or signal must be function"},
      {"const int A\n", "1: '=' expected after declaration"},
      {"const int A = B\n", "1: Only numeric const values are allowed (for now)"},
      {"persist int a[3]\n", "1: Illegal type modifier on array"},
      {"int a[x]\n", "1: Integer expected between []"},
      {"int a[0]\n", "1: Array-size must be >= 1"},
      {"int a[3\n", "1: Missing ']'"},
      {"int a = 3\n", "1: Static assignment not implemented"},
      {"int a <x>\n", "1: Format specification ('<') on non-property"},
      {"persist int a <x\n", "1: Missing '>'"},
      {"int a\n/* never\nends\n", "2: Comment begin without matching end"},
      {"int a\nstring s\nvoid f()\n{\n  s = \"cut\n}\n", "5: String without closing '\"'"},
      // Lines of a skipped body, with comments and a string across a line end, all counted.
      {"void f()\n{\n  int a = 1\n  # note\n  a = 2 // x\n  /* two\n  lines */\n}\nint a\nfloat a\n",
       "10: Identifier is already declared"},
      {"string s\nvoid f()\n{\n  s = \"a\nb\"\n\n}\nint s\n", "8: Identifier is already declared"},
  };
  for (const ErrorCase& c : cases) {
    // SCOPED_TRACE labels any failure with the source text, because all cases share a single
    // EXPECT.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(FirstError(c.source), c.error);
  }
}

// Errors of statements and of script-level commands; IN_F puts seven lines before its body, so the
// body's first line is 8, and "  int a\n  int a" reports its second line, 9.
TEST_F(CompilerErrorTest, StatementsAndScriptLevel) {
  // The first five cases are statements outside any function; include and stacksize are checked
  // there too.
  const ErrorCase cases[] = {
      {"stacksize = 64 }\n", "1: Illegal command outside function - did you forget a '{'? Compilation cancelled."},
      {"stacksize 5\n", "1: '=' expected after 'stacksize'"},
      {"stacksize = x\n", "1: Integer expected after 'stacksize ='"},
      {"include 5\n", "1: Script-name expected after 'include'"},
      {"include nothere\n", "1: Couldn't find include-file 'nothere' in search-paths"},
      {"int f()\n{\n  if (true) return 1\n}\n", "4: Function must return a value"},
      {IN_F("  int g()"), "8: Nested functions are not allowed"},
      {IN_F("  int a\n  int a"), "9: Identifier is already declared"},
      {IN_F("  const int a"), "8: Illegal type modifier on local/dynamic variable"},
      {IN_F("  int 5"), "8: Literal expected"},
      {IN_F("  int a = \"x\""), "8: Type mismatch in assignment (int = string)"},
      {IN_F("  i = 1.5"), "8: Type mismatch in assignment (int = float)"},
      {IN_F("  if 1"), "8: Missing '('"},
      {IN_F("  if (1"), "8: Missing ')'"},
      {IN_F("  while (1.0) i = 1"), "8: Wrong type between '()'. Boolean, int or ref expected."},
      {IN_F("  for (int k = 0 k < 3; k++) i = 1"), "8: Missing ';'"},
      {IN_F("  break"), "8: 'Break' found outside loop"},
      {IN_F("  continue"), "8: 'Continue' found outside loop"},
      {IN_F("  return 1"), "8: Return type is inconsistent with declaration"},
      {"int f()\n{\n  return \"x\"\n}\n", "3: Return type is inconsistent with declaration"},
      {IN_F("  goto f"), "8: Can't goto non-state function"},
      {IN_F("  goto Twice"), "8: Can't goto non-local function"},
      {"state void s(int a)\n{\n}\nvoid f()\n{\n  goto s\n}\n", "6: Wrong number of parameters (1 expected, 0 given)"},
      {"state void s(int a)\n{\n}\nvoid f()\n{\n  goto s(1.0)\n}\n",
       "6: Invalid type on parameter 1 (1 expected, 2 given)"},
      {"state void s()\n{\n  sleep 1\n}\n", "3: Expression after 'sleep' doesn't evaluate to a float"},
      {IN_F("  sleep"), "8: Illegal sleep in non-state function"},
      {IN_F("  sleepframe"), "8: Illegal sleepframe in non-state function"},
      {IN_F("  float t = sleep 1.0"), "8: Illegal sleep in non-state function"},
      {IN_F("  i = 1;"), "8: Unexpected token ';'"},
      {IN_F("  else"), "8: Unexpected token 'else'"},
  };
  // Each case runs through FirstError, which empties Errors() first, so no case sees errors left
  // by another.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(FirstError(c.source), c.error);
  }
}

// Expression errors; Twice is the global function the fixture registers, lamp a Lamp variable,
// Lamp the class name itself and C a const.
TEST_F(CompilerErrorTest, Expressions) {
  // The Lamp and lamp cases differ only in case: a class name is not an entity, so member calls
  // and property access on it fail.
  const ErrorCase cases[] = {
      {IN_F("  Twice(1) = 2"), "8: Left side of '=' must be l-value"},
      {IN_F("  C = 2"), "8: Left side of '=' is const"},
      {IN_F("  float a = 1.0 ? 2.0 : 3.0"), "8: boolean expression expected before '?'"},
      {IN_F("  int a = true ? 2 3"), "8: Missing ':' after '?'"},
      {IN_F("  int a = Lamp + 1"), "8: Unknown datatype before '+'"},
      {IN_F("  int a = 1 + \"x\""), "8: Invalid combination of operator '+' and operands 'int' and 'string'"},
      {IN_F("  string s = -\"x\""), "8: Invalid combination of operator '-' and operands 'string' and 'void'"},
      {IN_F("  i = (1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)"),
       "8: Too many elements in expression list (16 is maximum)"},
      {IN_F("  v = (1, 2.0, 3.0)"),
       "8: Elements in tuple did not match with any known data type. Types must match exactly."},
      {IN_F("  nothing = 1"), "8: Unknown identifier 'nothing'"},
      {IN_F("  i = )"), "8: Unexpected token )"},
      {IN_F("  float l = v.GetLength"), "8: Missing ("},
      {"quaternion q\nfloat3 v\nvoid f()\n{\n  v = q.ApplyToVector(v v)\n}\n",
       "5: Missing ). Parameters are currently not allowed on data functions."},
      {IN_F("  float w = v.w"), "8: Unknown function or variable 'w' on type 'float3'"},
      {IN_F("  float w = v.5"), "8: Invalid token following '.' access operator"},
      {IN_F("  float d = Lamp.Dim(1.0)"), "8: Can't call member function on non-entity"},
      {IN_F("  float b = Lamp.GetBrightness()"), "8: Can't access property on non-entity"},
      {IN_F("  float b = lamp.GetBrightness"), "8: '(' expected after Get..."},
      {IN_F("  float b = lamp.GetBrightness(1)"), "8: '()' expected after Get..."},
      {IN_F("  lamp.SetBrightness(\"x\")"), "8: Property type mismatch (float expected, string given)"},
      {IN_F("  self.Nothing()"), "8: Unknown property or function Nothing on class Script"},
      {IN_F("  self.Twice(1)"), "8: Can't call global function on entity"},
      {IN_F("  i = Twice(\"x\")"), "8: Type mismatch on parameter 1 (int expected, string given)"},
      {IN_F("  i = Twice(1 2)"), "8: Missing ')' after function param list"},
      {IN_F("  i = Twice(1, 2)"), "8: Too many parameters"},
      {IN_F("  i = Twice()"), "8: Too few parameters"},
      {IN_F("  i(1)"), "8: Illegal '(' on non-function"},
      {IN_F("  i = Twice"), "8: Missing '(' after function 'Twice'"},
      {"state void s()\n{\n}\nvoid f()\n{\n  s()\n}\n", "6: Can't call state from non-state function"},
      {IN_F("  i = i[0]"), "8: Using '[' on non-array type"},
      {IN_F("  i = arr[0"), "8: Missing ']'"},
      {IN_F("  v.x++"), "8: Can't increment non-int"},
      {IN_F("  Twice(1)++"), "8: Can't increment r-value"},
      {IN_F("  C++"), "8: Can't increment const"},
      {IN_F("  v.x--"), "8: Can't decrement non-int"},
      {IN_F("  Twice(1)--"), "8: Can't decrement r-value"},
      {IN_F("  C--"), "8: Can't decrement const"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(FirstError(c.source), c.error);
  }
}

// Code keeps a text constant up to its first NUL, so a source whose literal
// holds one (wherever it stands) is refused rather than compiled into code
// whose bytes after the NUL would run as instructions.
TEST_F(CompilerErrorTest, ATextConstantHoldingANulIsRefused) {
  // Each text holds one '#', which is overwritten with a NUL: in the middle, alone, at the end,
  // and further in; the std::string keeps its size across the NUL.
  for (std::string text : {"ab#cd", "#", "abc#", "abcdefg#xyz"}) {
    text[text.find('#')] = '\0';
    // The trace gives the size, which tells the four cases apart.
    SCOPED_TRACE(text.size());
    EXPECT_EQ(FirstError("int i\nvoid f()\n{\n  string s = \"" + text + "\"\n  i = 1\n}\n"),
              "4: NUL character inside string constant");
  }
}

// The code pass stops after the function in which the first error stood, but
// reports every error inside that function, each statement once.
TEST_F(CompilerErrorTest, EveryStatementOfTheFailingFunctionReportsAndLaterOnesDoNot) {
  CompiledCode out;
  // f holds three faults (x, y and the int + string); g's unknown z comes after the failing
  // function and must not be reported.
  EXPECT_FALSE(Compile("void f()\n{\n  x = 1 + \"a\"\n  y = 2\n}\nvoid g()\n{\n  z = 3\n}\n", out));
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0].line, 3);
  EXPECT_EQ(Errors()[0].message, "Unknown identifier 'x'");
  EXPECT_EQ(Errors()[1].line, 4);
  // A failed compile leaves no code behind.
  EXPECT_TRUE(out.code.empty());
}

}  // namespace
