#include "script/ScriptOpcodes.h"

#include <gtest/gtest.h>

#include <bit>

#include "script/VmFixture.h"

namespace {

std::string List(const std::vector<int32>& code) {
  std::string text;
  int pc = 0;
  while (pc < int(code.size()) && DisassembleInstruction(text, code.data(), int(code.size()), pc)) {
  }
  return text;
}

TEST(ScriptOpcodesTest, GoldenListingOfEveryOpcode) {
  Assembler a;
  a.Op(CMD_PUSH_CONST_INT, {-7})
      .Op(CMD_PUSH_CONST_FLOAT, {std::bit_cast<int32>(1.5f)})
      .String("hi there")
      .Op(CMD_POP, {2})
      .Op(CMD_DUPLICATE, {3})
      .Op(CMD_CAST_INT_TO_FLOAT, {1, 2})
      .Op(CMD_PUSH_SELF)
      .Op(CMD_GET_PARENT)
      .Op(CMD_PUSH_ROOT)
      .Op(CMD_ARRAY_LOOKUP, {4, 3})
      .Op(CMD_ARRAY_INDEX, {3})
      .Op(CMD_LOOKUP_VAR, {1})
      .Op(CMD_ASSIGN_VAR, {3})
      .Op(CMD_LOOKUP_EXT_VAR, {2})
      .Op(CMD_ASSIGN_EXT_VAR, {4})
      .Op(CMD_LOOKUP_PARAM, {1})
      .Op(CMD_ASSIGN_PARAM, {8})
      .Op(CMD_GET_PROPERTY)
      .Op(CMD_SET_PROPERTY, {3})
      .Op(CMD_FUNCLIB_CALL, {(8 << 16) | 3})
      .Op(CMD_FUNCLIB_CALL, {int32(0xFFFF0005u)})
      .Op(CMD_GLOBAL_CALL, {12})
      .Op(CMD_LOCAL_CALL, {40})
      .Op(CMD_EXTERNAL_CALL, {17, 2, 1})
      .Op(CMD_EXTERNAL_CALL, {-1, 0, 3})
      .Op(CMD_CLASS_CALL, {5, 4})
      .Op(CMD_JUMP, {-2})
      .Op(CMD_JUMPIF, {6})
      .Op(CMD_JUMPIFNOT, {0})
      .Op(CMD_GOTO, {9})
      .Op(CMD_EXTERNAL_GOTO, {30, 2})
      .Op(CMD_RETURN, {3, 1})
      .Op(CMD_SLEEPFRAME)
      .Op(CMD_SLEEP)
      .Op(CMD_BREAKPOINT)
      .Op(99)
      .Op(CMD_EXIT)
      .Op(CMD_PUSH_CONST_INT, {1});
  EXPECT_EQ(List(a.words),
            "CMD_PUSH_CONST_INT -7\n"
            "CMD_PUSH_CONST_FLOAT 1.500000\n"
            "CMD_PUSH_CONST_STRING \"hi there\"\n"
            "CMD_POP elements=2\n"
            "CMD_DUPLICATE elements=3\n"
            "CMD_CAST_INT_TO_FLOAT firstcast=1, casts=2\n"
            "CMD_PUSH_SELF\n"
            "CMD_GET_PARENT\n"
            "CMD_PUSH_ROOT\n"
            "CMD_ARRAY_LOOKUP (arraysize=4, elementsize=3)\n"
            "CMD_ARRAY_INDEX (elementsize=3)\n"
            "CMD_LOOKUP_VAR (size=1)\n"
            "CMD_ASSIGN_VAR (size=3)\n"
            "CMD_LOOKUP_EXT_VAR (size=2)\n"
            "CMD_ASSIGN_EXT_VAR (size=4)\n"
            "CMD_LOOKUP_PARAM (size=1)\n"
            "CMD_ASSIGN_PARAM (size=8)\n"
            "CMD_GET_PROPERTY\n"
            "CMD_SET_PROPERTY (size=3)\n"
            "CMD_FUNCLIB_CALL (type=8,func_id=3)\n"
            "CMD_FUNCLIB_CALL (type=-1,func_id=5)\n"
            "CMD_GLOBAL_CALL (id=12)\n"
            "CMD_LOCAL_CALL (address=40)\n"
            "CMD_EXTERNAL_CALL (address=17, paramsize=2, returnsize=1)\n"
            "CMD_EXTERNAL_CALL (address UNKNOWN, paramsize=0, returnsize=3)\n"
            "CMD_CLASS_CALL (function id=5, paramsize=4)\n"
            "CMD_JUMP offset=-2\n"
            "CMD_JUMPIF offset=6\n"
            "CMD_JUMPIFNOT offset=0\n"
            "CMD_GOTO address=9\n"
            "CMD_EXTERNAL_GOTO (paramsize=2, address=30)\n"
            "CMD_RETURN (paramsize=3, returnsize=1)\n"
            "-----------------------\n"
            "CMD_SLEEPFRAME\n"
            "CMD_SLEEP\n"
            "CMD_BREAKPOINT\n"
            "CMD_EXIT\n");
}

TEST(ScriptOpcodesTest, StringConstantsTakeWholeWordsWithTheirTerminator) {
  EXPECT_EQ(StringConstantWords(0), 1);
  EXPECT_EQ(StringConstantWords(3), 1);
  EXPECT_EQ(StringConstantWords(4), 2);
  Assembler a;
  a.String("abcd").Op(CMD_EXIT);
  EXPECT_EQ(GetInstructionLength(a.words.data(), a.Here(), 0), 3);
  // A text without its terminator inside the code is no instruction; the
  // listing stops there instead of reading on.
  std::vector<int32> cut = {CMD_PUSH_CONST_STRING, 0x64636261};
  EXPECT_EQ(GetInstructionLength(cut.data(), 2, 0), 0);
  EXPECT_EQ(List(cut), "");
  std::vector<int32> shortOperands = {CMD_CLASS_CALL, 3};
  EXPECT_EQ(List(shortOperands), "");
  EXPECT_STREQ(GetOpcodeName(CMD_GOTO), "CMD_GOTO");
  EXPECT_STREQ(GetOpcodeName(34), "CMD_UNKNOWN");
}

// The listing's runs give each instruction's line after the arrow, as the
// one-line writer does, however little room they get: a run that stops for
// room goes on where it stopped. Random words (unknown opcodes, strings cut
// or whole, operands past the end) stop both writers at the same place.
TEST(ScriptOpcodesTest, RunsOfLinesMatchTheLineWriter) {
  uint32_t seed = 12345;
  auto draw = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<int32> code;
    for (int n = 1 + int(draw(40)); n > 0; --n) {
      uint32_t kind = draw(10);
      if (kind < 7)
        code.push_back(int32(draw(CMD_COUNT)));
      else if (kind < 9)
        code.push_back(int32(draw(200)) - 100);
      else
        code.push_back(0x00636261 | (draw(2) ? 0 : 0x64000000));  // "abc" ended, or cut
    }
    int size = int(code.size());
    std::string expected;
    int pc = 0;
    bool more = true;
    while (more && pc < size) {
      expected += "---> ";
      char line[kInstructionLineRoom + 4 * 40];
      more = false;
      char* end = WriteInstructionLine(line, code.data(), size, pc, more);
      expected.append(line, end);
    }
    const int expectedPc = pc;
    // Runs up to random ends, with the room of one line or of many.
    std::string listed;
    pc = 0;
    more = true;
    while (more && pc < size) {
      int endPc = pc + 1 + int(draw(8));
      size_t room = draw(2) ? 64 * 1024 : kListingArrowLength + InstructionLineRoom(code.data(), size, pc);
      std::vector<char> buffer(room);
      char* end = WriteInstructionLines(buffer.data(), buffer.data() + room, code.data(), size, pc, endPc, more);
      listed.append(buffer.data(), end);
    }
    ASSERT_EQ(listed, expected) << "round " << round;
    ASSERT_EQ(pc, expectedPc) << "round " << round;
  }
}

}  // namespace
