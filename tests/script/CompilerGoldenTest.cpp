// The code the compiler emits for the constructs whose word sequence is
// fixed: compound assignment, loops and their fix-ups, gotos, sleeping,
// increments of another script's variable, calls and member access.
#include <gtest/gtest.h>

#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "script/CompilerFixture.h"
#include "script/IncludedTables.h"
#include "script/ScriptSearchPath.h"

namespace {

// Kept as a name of its own for the golden tests; all setup comes from CompilerTest.
class CompilerGoldenTest : public CompilerTest {};

// One expected listing: function names the symbol whose code, from its address to the next
// function's, is compared.
struct GoldenCase {
  const char* name;
  const char* source;
  const char* function;
  const char* listing;
};

// Each case compiles one source and compares one function's listing; every CMD_RETURN in a listing
// is followed by the separator line.
TEST_F(CompilerGoldenTest, FunctionBodies) {
  // Locals are addressed from 0 and parameters from -1 downward, and CMD_RETURN's paramsize counts
  // both: fib's n gives 1, the sleep case's locals a and b give 2. A jump lands at its own address
  // plus 2 plus its offset: in the for case the JUMPIFNOT at 12 leaves the loop for the POP of i
  // at 54, and the JUMP at 52 returns to 4. Gotos also show addresses: Start's GOTO (2 words) and
  // RETURN (3) put Later at 5, and Kick's 8 words of pushes and EXTERNAL_GOTO put it at 11.
  const GoldenCase cases[] = {
      {"compound assignment on a local", "void main()\n{\n  int a = 1\n  a += 2\n}\n", "main",
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_DUPLICATE elements=1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=12)\n"
       "CMD_ASSIGN_PARAM (size=1)\n"
       "CMD_RETURN (paramsize=1, returnsize=0)\n-----------------------\n"},
      // The condition starts at 4; continue (at 24) jumps back to it, over
      // the step (40 to 51) that follows the body.
      {"for whose continue skips the step",
       "void main()\n{\n  int total = 0\n  for (int i = 0; i < 3; i++)\n  {\n    if (i == 1) continue\n"
       "    total += i\n  }\n}\n",
       "main",
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 3\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=4)\n"
       "CMD_JUMPIFNOT offset=40\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=7)\n"
       "CMD_JUMPIFNOT offset=2\n"
       "CMD_JUMP offset=-22\n"
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_DUPLICATE elements=1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=12)\n"
       "CMD_ASSIGN_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_DUPLICATE elements=1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=12)\n"
       "CMD_ASSIGN_PARAM (size=1)\n"
       "CMD_JUMP offset=-50\n"
       "CMD_POP elements=1\n"
       "CMD_RETURN (paramsize=1, returnsize=0)\n-----------------------\n"},
      {"forward goto from a state", "state void Start()\n{\n  goto Later\n}\nstate void Later()\n{\n}\n", "Start",
       "CMD_GOTO address=5\n"
       "CMD_RETURN (paramsize=0, returnsize=0)\n-----------------------\n"},
      {"goto with arguments from a plain function",
       "void Kick()\n{\n  goto Later(2, 1.5)\n}\nstate void Later(int a, float b)\n{\n}\n", "Kick",
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_PUSH_CONST_FLOAT 1.500000\n"
       "CMD_PUSH_SELF\n"
       "CMD_EXTERNAL_GOTO (paramsize=2, address=11)\n"
       "CMD_RETURN (paramsize=0, returnsize=0)\n-----------------------\n"},
      {"sleep and sleepframe as statements and as values",
       "state void Main()\n{\n  sleep\n  sleep 1.0\n  sleepframe\n  float a = sleep 0.5\n"
       "  float b = sleepframe\n}\n",
       "Main",
       "CMD_PUSH_CONST_FLOAT 340282346638528859811704183484516925440.000000\n"
       "CMD_SLEEP\n"
       "CMD_POP elements=1\n"
       "CMD_PUSH_CONST_FLOAT 1.000000\n"
       "CMD_SLEEP\n"
       "CMD_POP elements=1\n"
       "CMD_SLEEPFRAME\n"
       "CMD_POP elements=1\n"
       "CMD_PUSH_CONST_FLOAT 0.500000\n"
       "CMD_SLEEP\n"
       "CMD_SLEEPFRAME\n"
       "CMD_RETURN (paramsize=2, returnsize=0)\n-----------------------\n"},
      {"recursion, parameters and the result",
       "int fib(int n)\n{\n  if (n < 2) return n\n  return fib(n - 1) + fib(n - 2)\n}\n", "fib",
       "CMD_PUSH_CONST_INT -1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=4)\n"
       "CMD_JUMPIFNOT offset=7\n"
       "CMD_PUSH_CONST_INT -1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_RETURN (paramsize=1, returnsize=1)\n-----------------------\n"
       "CMD_PUSH_CONST_INT -1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=13)\n"
       "CMD_LOCAL_CALL (address=0)\n"
       "CMD_PUSH_CONST_INT -1\n"
       "CMD_LOOKUP_PARAM (size=1)\n"
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=13)\n"
       "CMD_LOCAL_CALL (address=0)\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=12)\n"
       "CMD_RETURN (paramsize=1, returnsize=1)\n-----------------------\n"
       "CMD_RETURN (paramsize=1, returnsize=1)\n-----------------------\n"},
      // A float3 member of a variable is addressed; of a value picked out.
      {"members, indexes, conversions and properties",
       "float3 v\nvoid main()\n{\n  v.y = 2\n  float f = (v * 2.0).z\n}\n", "main",
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_PUSH_CONST_INT 1\n"
       "CMD_ARRAY_INDEX (elementsize=1)\n"
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_FUNCLIB_CALL (type=1,func_id=21)\n"
       "CMD_ASSIGN_VAR (size=1)\n"
       "CMD_PUSH_CONST_INT 0\n"
       "CMD_LOOKUP_VAR (size=3)\n"
       "CMD_PUSH_CONST_FLOAT 2.000000\n"
       "CMD_FUNCLIB_CALL (type=8,func_id=0)\n"
       "CMD_PUSH_CONST_INT 2\n"
       "CMD_ARRAY_LOOKUP (arraysize=3, elementsize=1)\n"
       "CMD_RETURN (paramsize=1, returnsize=0)\n-----------------------\n"},
  };
  // Cases run in one fixture, one after another; ASSERT stops at the first source that fails to
  // compile and prints its first callback error.
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    CompiledCode out;
    // The symbol table is not cleared between cases here; each source's own function names are the
    // ones looked up.
    ASSERT_TRUE(Compile(c.source, out)) << (Errors().empty() ? "" : Errors()[0].message);
    EXPECT_EQ(FunctionListing(out, c.function), c.listing);
    // A successful compile must also have left no callback errors.
    EXPECT_TRUE(Errors().empty());
  }
}

TEST_F(CompilerGoldenTest, CommentsAreSkippedAndTheirLinesCounted) {
  CompiledCode out;
  // The global x is variable 0, so both stores push the index 0 before their value.
  ASSERT_TRUE(Compile(
      "int x\n# a comment line\nvoid main() // trailing\n{\n  x = 1 # trailing\n  /* two\n  lines */ x = 2\n}\n", out));
  // Listing of the whole code, so CMD_EXIT at the end is included, after the separator.
  EXPECT_EQ(Listing(out.code),
            "CMD_PUSH_CONST_INT 0\nCMD_PUSH_CONST_INT 1\nCMD_ASSIGN_VAR (size=1)\n"
            "CMD_PUSH_CONST_INT 0\nCMD_PUSH_CONST_INT 2\nCMD_ASSIGN_VAR (size=1)\n"
            "CMD_RETURN (paramsize=0, returnsize=0)\n-----------------------\nCMD_EXIT\n");
  // Lines 2 to 9, then the code size: the comment's line 6 starts with the
  // code of line 7.
  EXPECT_EQ(out.lineTable, (std::vector<int32>{0, 0, 0, 0, 6, 6, 12, 15, 16}));
}

// Property and method ids are the entries' positions in the class's block.
TEST_F(CompilerGoldenTest, PropertiesAndCallsOfAnEntity) {
  // The ids are looked up, not written out, so the test does not depend on where the entries stand
  // in Lamp's block.
  DeclarationBlock* lamp = GetClassDeclaration(FindClassDeclaration("Lamp"));
  ASSERT_NE(lamp, nullptr);
  // SetBrightness and GetBrightness compile to property access through this one id, not to method
  // calls.
  int brightness = lamp->FindProperty("brightness");
  int dim = lamp->FindMethod("Dim");
  CompiledCode out;
  // The int 1 passed to SetBrightness is converted by a library call before the property is set;
  // Dim's unused float result is popped; the constant LAMP_MAX becomes a pushed 7.
  ASSERT_TRUE(
      Compile("Lamp lamp\nvoid main()\n{\n  lamp.SetBrightness(1)\n  float b = lamp.GetBrightness()\n"
              "  lamp.Dim(0.5)\n  int t = Twice(LAMP_MAX)\n}\n",
              out));
  // Locals b and t give the return's paramsize of 2; the global variable lamp is variable 0.
  std::string expected =
      "CMD_PUSH_CONST_INT 0\n"
      "CMD_LOOKUP_VAR (size=1)\n"
      "CMD_PUSH_CONST_INT " +
      std::to_string(brightness) +
      "\n"
      "CMD_PUSH_CONST_INT 1\n"
      "CMD_FUNCLIB_CALL (type=1,func_id=21)\n"
      "CMD_SET_PROPERTY (size=1)\n"
      "CMD_PUSH_CONST_INT 0\n"
      "CMD_LOOKUP_VAR (size=1)\n"
      "CMD_PUSH_CONST_INT " +
      std::to_string(brightness) +
      "\n"
      "CMD_GET_PROPERTY\n"
      "CMD_PUSH_CONST_INT 0\n"
      "CMD_LOOKUP_VAR (size=1)\n"
      "CMD_PUSH_CONST_FLOAT 0.500000\n"
      "CMD_CLASS_CALL (function id=" +
      std::to_string(dim) +
      ", paramsize=1)\n"
      "CMD_POP elements=1\n"
      "CMD_PUSH_CONST_INT 7\n"
      "CMD_GLOBAL_CALL (id=" + std::to_string(kFirstTestGlobal) + ")\n"
      "CMD_RETURN (paramsize=2, returnsize=0)\n-----------------------\n";
  // FunctionListing stops at the next function's address or at the closing CMD_EXIT, so only
  // main's code is compared.
  EXPECT_EQ(FunctionListing(out, "main"), expected);
}

// A class name passed to a function that answers an entity types the
// result as that class, so its methods can be called on it.
TEST_F(CompilerGoldenTest, AClassArgumentTypesAnEntityResult) {
  // The global is registered after SetUp, so the declaration blocks are rebuilt; the test expects
  // it to get the id that follows Twice's.
  RegisterGlobalFunction(new ScriptFunction("Spawn(class):entity", nullptr, {}));
  BuildDeclarationBlocks();
  // The class argument is pushed as the class's declaration index.
  int lamp = FindClassDeclaration("Lamp");
  int dim = GetClassDeclaration(lamp)->FindMethod("Dim");
  CompiledCode out;
  // Dim can be called only because Spawn's entity result takes the class of its argument.
  ASSERT_TRUE(Compile("void main()\n{\n  Spawn(Lamp).Dim(0.5)\n}\n", out));
  EXPECT_EQ(FunctionListing(out, "main"), "CMD_PUSH_CONST_INT " + std::to_string(lamp) +
                                              "\n"
                                              "CMD_GLOBAL_CALL (id=" + std::to_string(kFirstTestGlobal + 1) + ")\n"
                                              "CMD_PUSH_CONST_FLOAT 0.500000\n"
                                              "CMD_CLASS_CALL (function id=" +
                                              std::to_string(dim) +
                                              ", paramsize=1)\n"
                                              "CMD_POP elements=1\n"
                                              "CMD_RETURN (paramsize=0, returnsize=0)\n-----------------------\n");
}

// A script that includes another: its variables and functions are reached
// through a Script entity, with the address words left for the linker.
class CompilerIncludeTest : public CompilerTest {
 protected:
  // The base path must name the temp folder before the include file is written and the search path
  // set, so that "include other" finds lib/other.script.
  void SetUp() override {
    CompilerTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    temp.Write("lib/other.script",
               "int counter\nconst int LIMIT = 9\nint Bump(int by)\n{\n  counter += by\n  return counter\n}\n");
    SetScriptSearchPath("lib", false);
  }
  // The file system is deleted before the base fixture's teardown runs.
  void TearDown() override {
    delete fileSystem;
    CompilerTest::TearDown();
  }
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

// self.counter++ pushes the entity and a -1 address word and duplicates both, so the lookup and
// the assignment each take their own pair. self.LIMIT is the const 9 of the other script: the
// entity pushed for it is popped again and 9 is pushed in its place.
TEST_F(CompilerIncludeTest, IncrementOfAnotherScriptsVariableDuplicatesBothAddressWords) {
  CompiledCode out;
  ASSERT_TRUE(Compile("include other\nvoid main()\n{\n  self.counter++\n  int n = self.Bump(self.LIMIT)\n}\n", out));
  EXPECT_EQ(FunctionListing(out, "main"),
            "CMD_PUSH_SELF\n"
            "CMD_PUSH_CONST_INT -1\n"
            "CMD_DUPLICATE elements=2\n"
            "CMD_LOOKUP_EXT_VAR (size=1)\n"
            "CMD_PUSH_CONST_INT 1\n"
            "CMD_FUNCLIB_CALL (type=1,func_id=12)\n"
            "CMD_ASSIGN_EXT_VAR (size=1)\n"
            "CMD_PUSH_SELF\n"
            "CMD_PUSH_SELF\n"
            "CMD_POP elements=1\n"
            "CMD_PUSH_CONST_INT 9\n"
            "CMD_EXTERNAL_CALL (address UNKNOWN, paramsize=1, returnsize=1)\n"
            "CMD_RETURN (paramsize=1, returnsize=0)\n-----------------------\n");
  // Both address words are recorded for the linker, by name.
  ASSERT_EQ(symbols.GetExternRefCount(), 2);
  // counter is recorded once, although its address word is duplicated at run time.
  EXPECT_EQ(symbols.GetExternRef(0).name, "counter");
  // The reference points at the -1 operand of the CMD_PUSH_CONST_INT, the word the linker
  // replaces.
  EXPECT_EQ(out.code[size_t(symbols.GetExternRef(0).codeIndex)], -1);
  EXPECT_EQ(out.code[size_t(symbols.GetExternRef(0).codeIndex) - 1], CMD_PUSH_CONST_INT);
  EXPECT_EQ(symbols.GetExternRef(1).name, "Bump");
  // Bump's reference points at the word just after the CMD_EXTERNAL_CALL opcode.
  EXPECT_EQ(out.code[size_t(symbols.GetExternRef(1).codeIndex) - 1], CMD_EXTERNAL_CALL);
  ASSERT_EQ(symbols.GetIncludedCount(), 1);
  EXPECT_EQ(symbols.GetIncludedName(0), "other");
  // Including the script also made its table findable by name.
  EXPECT_NE(FindIncludedTable("other"), nullptr);
}

TEST_F(CompilerGoldenTest, LineTableStartsEachLineWhereItsCodeStarts) {
  CompiledCode out;
  // Line 4's store is emitted after the line end was seen, and still belongs to it.
  ASSERT_TRUE(Compile("int x\nvoid main()\n{\n  x = 5\n\n  x = 6\n}\n", out));
  // Entries for lines 2 to 8, then the code size: line 4 is words 0-5,
  // line 6 words 6-11, the return at 12 on line 7, CMD_EXIT at 15.
  EXPECT_EQ(out.lineTable, (std::vector<int32>{0, 0, 0, 6, 6, 12, 15, 16}));
}

// A compile takes the room the last one's lists left (CompileSpares.h): what
// those lists held must not reach the next script's code, line table or symbols.
TEST_F(CompilerGoldenTest, ACompileAfterALongerOneGivesWhatItGivesAlone) {
  // Takes its own symbol table and no variable count, so that a second table can be compared with
  // the fixture's own.
  auto compileIn = [](SymbolTable& table, const std::string& source, CompiledCode& out) {
    GetCurrentScriptBlock().Clear();
    MemoryReader reader(source.data(), int(source.size()));
    return ParseDeclarations(reader, table, GetCurrentScriptBlock(), nullptr) && CompileProgram(reader, table, out);
  };
  const std::string shortSource = "int x\nint f(int a)\n{\n  int b = a + x\n  return b\n}\n";
  std::string longSource = "int y\n";
  // 400 functions make the long compile's lists far larger than the short one's.
  for (int k = 0; k < 400; ++k)
    longSource += "int g" + std::to_string(k) + "(int p)\n{\n  int q = p * 3\n  if (q > 7) q = q - 1\n  return q\n}\n";
  CompiledCode alone;
  ASSERT_TRUE(Compile(shortSource, alone));
  {
    // The table and code of the long compile are scoped, so they are gone before the short source
    // is compiled again.
    SymbolTable longTable;
    CompiledCode longer;
    ASSERT_TRUE(compileIn(longTable, longSource, longer));
    // Confirms that the long compile really did grow past the short one.
    ASSERT_GT(longer.code.size(), 10 * alone.code.size());
  }
  SymbolTable table;
  CompiledCode after;
  ASSERT_TRUE(compileIn(table, shortSource, after));
  EXPECT_EQ(after.code, alone.code);
  EXPECT_EQ(after.lineTable, alone.lineTable);
  // The fixture's symbols still hold the first, stand-alone compile of the same short source.
  EXPECT_EQ(table.GetSymbolCount(), symbols.GetSymbolCount());
  EXPECT_EQ(table.GetExpiredCount(), symbols.GetExpiredCount());
  // A name that only the long source declared must not appear.
  EXPECT_EQ(table.FindSymbol("g3"), -1);
}
}  // namespace
