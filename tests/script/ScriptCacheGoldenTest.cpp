// The three files written for a tiny script, byte for byte: the code cache
// (header, then the code scrambled), the symbol cache and the listing. The
// expected bytes are built here from the formats, independently of the
// writers.
#include <gtest/gtest.h>

#include "script/ProgramFixture.h"
#include "script/ScriptTypeSystem.h"

namespace {

class ScriptCacheGoldenTest : public ProgramTest {};

const char* kTiny = "int n\npersist float level <0,1>\nint f()\n{\n  n = 7\n  return n\n}\n";

void U32(std::string& out, int32 value) {
  for (int i = 0; i < 4; ++i) out += char((uint32(value) >> (8 * i)) & 0xFF);
}
void Text(std::string& out, const char* text) {
  out += text;
  out += '\0';
}
void Record(std::string& out, std::initializer_list<int32> words) {
  for (int32 word : words) U32(out, word);
}

TEST_F(ScriptCacheGoldenTest, CodeCache) {
  auto program = LoadSource("tiny.script", kTiny);
  // clang-format off
  const int32 code[] = {CMD_PUSH_CONST_INT, 0, CMD_PUSH_CONST_INT, 7, CMD_ASSIGN_VAR, 1,  // n = 7
                        CMD_PUSH_CONST_INT, 0, CMD_LOOKUP_VAR, 1, CMD_RETURN, 0, 1,    // return n
                        CMD_RETURN, 0, 1,                                              // }
                        CMD_EXIT};
  // clang-format on
  ASSERT_EQ(Code(*program), std::vector<int32>(std::begin(code), std::end(code)));
  std::string expected;
  Record(expected, {0x251, int32(GetGlobalDeclarationChecksum()), 256});
  // Each byte XOR the previous plain byte XOR a key that starts at 0 and
  // steps by 0xD3.
  uint8_t previous = 0, key = 0;
  for (int32 word : code)
    for (int b = 0; b < 4; ++b) {
      uint8_t plain = uint8_t(uint32(word) >> (8 * b));
      expected += char(plain ^ previous ^ key);
      previous = plain;
      key = uint8_t(key + 0xD3);
    }
  EXPECT_EQ(temp.Read("tiny.bin"), expected);
}

TEST_F(ScriptCacheGoldenTest, SymbolCache) {
  LoadSource("tiny.script", kTiny);
  std::string expected;
  U32(expected, 3);
  Text(expected, "n");
  Text(expected, "");
  Record(expected, {1, VT_INT, SYMBOL_VARIABLE, 0, 0, 0, 0, 0, 0, 0, -1});
  Text(expected, "level");
  Text(expected, "0,1");  // the format text of a persistent variable
  Record(expected, {1, VT_FLOAT, SYMBOL_PERSISTENT, 0, 0, 0, 0, 1, 0, 0, 0});
  Text(expected, "f");
  Text(expected, "");
  Record(expected, {1, VT_FUNCTION, SYMBOL_VARIABLE, 7, 0, 0, 0, 0, 0, 0, 0});
  Record(expected, {0, 1, VT_INT});  // no arguments; a result of type int
  Record(expected, {0, 0, 0});       // no expired symbols, includes or references
  Record(expected, {8, 0, 0, 0, 0, 6, 13, 16, 17});
  EXPECT_EQ(temp.Read("tiny.sym"), expected);
}

TEST_F(ScriptCacheGoldenTest, Listing) {
  LoadSource("tiny.script", kTiny);
  EXPECT_EQ(temp.Read("tiny.dat"),
            "0001 (pc0000) int n\n"
            "0002 (pc0000) persist float level <0,1>\n"
            "0003 (pc0000) int f()\n"
            "0004 (pc0000) {\n"
            "0005 (pc0000)   n = 7\n"
            "---> CMD_PUSH_CONST_INT 0\n"
            "---> CMD_PUSH_CONST_INT 7\n"
            "---> CMD_ASSIGN_VAR (size=1)\n"
            "0006 (pc0006)   return n\n"
            "---> CMD_PUSH_CONST_INT 0\n"
            "---> CMD_LOOKUP_VAR (size=1)\n"
            "---> CMD_RETURN (paramsize=0, returnsize=1)\n"
            "-----------------------\n"
            "0007 (pc0013) }\n"
            "---> CMD_RETURN (paramsize=0, returnsize=1)\n"
            "-----------------------\n"
            "---> CMD_EXIT\n");
}

// The listing of code the compiler does not make: a breakpoint lists the
// word it stands on, an exit inside the code goes on to the next word, an
// unknown opcode and a cut instruction print only the arrow, and without a
// line table no source line is printed.
TEST_F(ScriptCacheGoldenTest, ListingOfHandMadeCode) {
  struct Case {
    std::vector<int32> code;
    bool hasLineTable;
    std::vector<int32> lineTable;
    int breakpoint;  // -1: none
    const char* listing;
  };
  const Case cases[] = {
      {{CMD_PUSH_CONST_INT, 1, CMD_PUSH_CONST_INT, 7, CMD_EXIT, CMD_POP, 1, CMD_EXIT},
       true,
       {4},
       2,
       "0001 (pc0000) a\n"
       "---> CMD_PUSH_CONST_INT 1\n"
       "---> CMD_PUSH_CONST_INT 7\n"
       "0002 (pc0004) b\n"
       "---> CMD_EXIT\n"
       "---> CMD_POP elements=1\n"
       "---> CMD_EXIT\n"},
      {{99, CMD_PUSH_CONST_INT, 5, CMD_POP}, false, {}, -1, "---> ---> CMD_PUSH_CONST_INT 5\n---> "},
      {{CMD_PUSH_SELF, CMD_POP, 1, CMD_EXIT},
       true,
       {},
       -1,
       "0001 (pc0000) a\n---> CMD_PUSH_SELF\n---> CMD_POP elements=1\n---> CMD_EXIT\n"},
  };
  for (const Case& c : cases) {
    auto program = LoadSource("tiny.script", kTiny);
    program->SetCode(c.code);
    if (c.hasLineTable)
      program->SetLineTable(c.lineTable);
    else
      program->RemoveLineTable();
    if (c.breakpoint >= 0) program->AddBreakpoint(c.breakpoint, 1);
    std::string source = "a\nb\nc\n";
    ASSERT_TRUE(program->WriteListing(&source));
    EXPECT_EQ(temp.Read("tiny.dat"), c.listing);
  }
}

// A failed code pass leaves an empty listing and writes no caches.
TEST_F(ScriptCacheGoldenTest, AFailedCompilationLeavesAnEmptyListingAndNoCaches) {
  LogRecorder log;
  auto program = LoadSource("bad.script", "int f()\n{\n  return y\n}\n");
  EXPECT_EQ(program->GetStatus(), PROGRAM_COMPILE_FAILED);
  EXPECT_EQ(temp.Read("bad.dat"), "");
  EXPECT_FALSE(std::filesystem::exists(CachePath("bad.script", "bin")));
  EXPECT_FALSE(std::filesystem::exists(CachePath("bad.script", "sym")));
}

}  // namespace
