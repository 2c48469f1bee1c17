#include "script/ScriptOpcodes.h"

#include <array>
#include <bit>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>


namespace {

// --- tables in opcode order (one entry per ScriptOpcode) --------------------

struct OpcodeInfo {
  const char* name;
  int operands;
  // The listing line: printed with the operands in code order, unless the
  // opcode is formatted by hand below (format null).
  const char* format;
};

constexpr OpcodeInfo kOpcodes[] = {
    {"CMD_PUSH_CONST_INT", 1, "CMD_PUSH_CONST_INT %d\n"},
    {"CMD_PUSH_CONST_FLOAT", 1, nullptr},
    {"CMD_PUSH_CONST_STRING", 0, nullptr},
    {"CMD_POP", 1, "CMD_POP elements=%d\n"},
    {"CMD_DUPLICATE", 1, "CMD_DUPLICATE elements=%d\n"},
    {"CMD_CAST_INT_TO_FLOAT", 2, "CMD_CAST_INT_TO_FLOAT firstcast=%d, casts=%d\n"},
    {"CMD_PUSH_SELF", 0, "CMD_PUSH_SELF\n"},
    {"CMD_GET_PARENT", 0, "CMD_GET_PARENT\n"},
    {"CMD_PUSH_ROOT", 0, "CMD_PUSH_ROOT\n"},
    {"CMD_ARRAY_LOOKUP", 2, "CMD_ARRAY_LOOKUP (arraysize=%d, elementsize=%d)\n"},
    {"CMD_ARRAY_INDEX", 1, "CMD_ARRAY_INDEX (elementsize=%d)\n"},
    {"CMD_LOOKUP_VAR", 1, "CMD_LOOKUP_VAR (size=%d)\n"},
    {"CMD_ASSIGN_VAR", 1, "CMD_ASSIGN_VAR (size=%d)\n"},
    {"CMD_LOOKUP_EXT_VAR", 1, "CMD_LOOKUP_EXT_VAR (size=%d)\n"},
    {"CMD_ASSIGN_EXT_VAR", 1, "CMD_ASSIGN_EXT_VAR (size=%d)\n"},
    {"CMD_LOOKUP_PARAM", 1, "CMD_LOOKUP_PARAM (size=%d)\n"},
    {"CMD_ASSIGN_PARAM", 1, "CMD_ASSIGN_PARAM (size=%d)\n"},
    {"CMD_GET_PROPERTY", 0, "CMD_GET_PROPERTY\n"},
    {"CMD_SET_PROPERTY", 1, "CMD_SET_PROPERTY (size=%d)\n"},
    {"CMD_FUNCLIB_CALL", 1, nullptr},
    {"CMD_GLOBAL_CALL", 1, "CMD_GLOBAL_CALL (id=%d)\n"},
    {"CMD_LOCAL_CALL", 1, "CMD_LOCAL_CALL (address=%d)\n"},
    {"CMD_EXTERNAL_CALL", 3, nullptr},
    {"CMD_CLASS_CALL", 2, "CMD_CLASS_CALL (function id=%d, paramsize=%d)\n"},
    {"CMD_JUMP", 1, "CMD_JUMP offset=%d\n"},
    {"CMD_JUMPIF", 1, "CMD_JUMPIF offset=%d\n"},
    {"CMD_JUMPIFNOT", 1, "CMD_JUMPIFNOT offset=%d\n"},
    {"CMD_GOTO", 1, "CMD_GOTO address=%d\n"},
    {"CMD_EXTERNAL_GOTO", 2, nullptr},
    {"CMD_RETURN", 2, "CMD_RETURN (paramsize=%d, returnsize=%d)\n-----------------------\n"},
    {"CMD_SLEEPFRAME", 0, "CMD_SLEEPFRAME\n"},
    {"CMD_SLEEP", 0, "CMD_SLEEP\n"},
    {"CMD_EXIT", 0, "CMD_EXIT\n"},
    {"CMD_BREAKPOINT", 0, "CMD_BREAKPOINT\n"},
};
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == CMD_COUNT, "one table entry per opcode");

// --- end of the tables in opcode order --------------------------------------

bool IsKnown(int32_t opcode) { return opcode >= 0 && opcode < CMD_COUNT; }

// The length of a string constant's text, or -1 when its terminator is not
// inside the code.
int StringConstantLength(const int32_t* code, int codeSize, int textWord) {
  if (textWord >= codeSize) return -1;
  const char* text = reinterpret_cast<const char*>(code + textWord);
  const void* end = std::memchr(text, 0, size_t(codeSize - textWord) * 4);
  return end ? int(static_cast<const char*>(end) - text) : -1;
}

// A listing format whose only conversions are "%d", split once into the
// texts around its conversions. Each text is held in a room of fixed size,
// so that writing it is one copy of known length (inlined, no call) and
// only the cursor moves by its real length.
constexpr size_t kPieceRoom = 32;
struct TableFormat {
  int conversions = 0;
  // The text before each conversion, then the text after the last.
  char pieces[4][kPieceRoom] = {};
  uint8_t lengths[4] = {};
};
// The most a table format writes: every room and three numbers of 11 characters.
constexpr size_t kMaxTableLine = 4 * kPieceRoom + 3 * 12;
static_assert(kMaxTableLine <= kInstructionLineRoom);

constexpr TableFormat SplitFormat(std::string_view format) {
  TableFormat split;
  auto keep = [&split](int index, std::string_view piece) {
    if (piece.size() > kPieceRoom) throw "a listing format's text does not fit its room";
    for (size_t i = 0; i < piece.size(); ++i) split.pieces[index][i] = piece[i];
    split.lengths[index] = uint8_t(piece.size());
  };
  for (size_t at = format.find("%d"); at != std::string_view::npos && split.conversions < 3; at = format.find("%d")) {
    keep(split.conversions++, format.substr(0, at));
    format.remove_prefix(at + 2);
  }
  keep(split.conversions, format);
  return split;
}

// Writes a number as "%d" does; most operands are sizes and counts of one or
// two digits.
[[gnu::always_inline]] inline char* WriteNumber(char* out, int32_t value) {
  if (uint32_t(value) < 10) {
    *out = char('0' + value);
    return out + 1;
  }
  if (uint32_t(value) < 100) {
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
  }
  return std::to_chars(out, out + 12, value).ptr;
}

// The pieces of a split format with its numbers between them, the
// conversions unrolled: a listing has a line like this for every
// instruction. Each piece is copied with its whole room, so up to
// kMaxTableLine bytes are written.
template <int Conversions>
[[gnu::always_inline]] inline char* WritePieces(char* out, const TableFormat& format, const int32_t* operands) {
  std::memcpy(out, format.pieces[0], kPieceRoom);
  out += format.lengths[0];
  for (int i = 0; i < Conversions; ++i) {
    out = WriteNumber(out, operands[i]);
    std::memcpy(out, format.pieces[i + 1], kPieceRoom);
    out += format.lengths[i + 1];
  }
  return out;
}

// Writes a split format with the operands in order at out and answers the
// end of the text: the text printf would make, without its cost.
[[gnu::always_inline]] inline char* WriteTableFormat(char* out, const TableFormat& format, const int32_t* operands) {
  switch (format.conversions) {
    case 0:
      return WritePieces<0>(out, format, operands);
    case 1:
      return WritePieces<1>(out, format, operands);
    case 2:
      return WritePieces<2>(out, format, operands);
    default:
      return WritePieces<3>(out, format, operands);
  }
}

constexpr std::array<TableFormat, CMD_COUNT> kTableFormats = [] {
  std::array<TableFormat, CMD_COUNT> formats{};
  for (int op = 0; op < CMD_COUNT; ++op)
    if (kOpcodes[op].format) formats[size_t(op)] = SplitFormat(kOpcodes[op].format);
  return formats;
}();
// A table format converts operands in code order and never more than the
// opcode has, so the writer reads its operands without a bound.
static_assert([] {
  for (int op = 0; op < CMD_COUNT; ++op)
    if (kOpcodes[op].format && kTableFormats[size_t(op)].conversions > kOpcodes[op].operands) return false;
  return true;
}());

// The instruction at pc, which lies inside the code: its line at out, as
// WriteInstructionLine describes it.
[[gnu::always_inline]] inline char* WriteLineAt(char* out, const int32_t* code, int codeSize, int& pc, bool& more) {
  uint32_t opcode = uint32_t(code[pc]);
  if (opcode >= uint32_t(CMD_COUNT)) {
    ++pc;
    more = true;
    return out;
  }
  const int32_t* operand = code + pc + 1;
  // The common case first: a fixed-length instruction printed from its table.
  if (kOpcodes[opcode].format) {
    int length = 1 + kOpcodes[opcode].operands;
    if (length > codeSize - pc) {
      pc = codeSize;
      more = false;
      return out;
    }
    out = WriteTableFormat(out, kTableFormats[opcode], operand);
    more = opcode != CMD_EXIT;
    if (more) pc += length;
    return out;
  }
  int length = GetInstructionLength(code, codeSize, pc);
  if (length == 0) {
    pc = codeSize;
    more = false;
    return out;
  }
  switch (opcode) {
    case CMD_PUSH_CONST_FLOAT: {
      // "%f" of a float needs at most 39 digits before the point.
      constexpr size_t kRoom = 96;
      static_assert(kRoom <= kInstructionLineRoom);
      int count = std::snprintf(out, kRoom, "CMD_PUSH_CONST_FLOAT %f\n", double(std::bit_cast<float>(operand[0])));
      out += std::clamp(count, 0, int(kRoom) - 1);
      break;
    }
    case CMD_PUSH_CONST_STRING: {
      // The instruction's length was found, so its text ends inside the code
      // (its words are in the room).
      constexpr std::string_view kHead = "CMD_PUSH_CONST_STRING \"";
      std::memcpy(out, kHead.data(), kHead.size());
      out += kHead.size();
      const char* textStart = reinterpret_cast<const char*>(operand);
      size_t textLength = std::strlen(textStart);
      std::memcpy(out, textStart, textLength);
      out += textLength;
      std::memcpy(out, "\"\n", 2);
      out += 2;
      break;
    }
    case CMD_FUNCLIB_CALL: {
      const int32_t parts[2] = {operand[0] >> 16, operand[0] & 0xFFFF};
      static constexpr TableFormat kFormat = SplitFormat("CMD_FUNCLIB_CALL (type=%d,func_id=%d)\n");
      out = WriteTableFormat(out, kFormat, parts);
      break;
    }
    case CMD_EXTERNAL_CALL: {
      // The unknown address's head is longer than a piece's room: written first.
      constexpr std::string_view kUnknownHead = "CMD_EXTERNAL_CALL (address UNKNOWN, ";
      static constexpr TableFormat kUnknownRest = SplitFormat("paramsize=%d, returnsize=%d)\n");
      static constexpr TableFormat kKnown = SplitFormat("CMD_EXTERNAL_CALL (address=%d, paramsize=%d, returnsize=%d)\n");
      if (operand[0] < 0) {
        std::memcpy(out, kUnknownHead.data(), kUnknownHead.size());
        out = WriteTableFormat(out + kUnknownHead.size(), kUnknownRest, operand + 1);
      } else {
        out = WriteTableFormat(out, kKnown, operand);
      }
      break;
    }
    case CMD_EXTERNAL_GOTO: {
      const int32_t parts[2] = {operand[1], operand[0]};
      static constexpr TableFormat kFormat = SplitFormat("CMD_EXTERNAL_GOTO (paramsize=%d, address=%d)\n");
      out = WriteTableFormat(out, kFormat, parts);
      break;
    }
    default:
      break;  // every other opcode has a table format
  }
  pc += length;
  more = true;
  return out;
}

}  // namespace

// Defined after its extern declaration in the header, so of external linkage.
constexpr std::array<int8_t, CMD_COUNT> kOpcodeOperandWords = [] {
  std::array<int8_t, CMD_COUNT> words{};
  for (int op = 0; op < CMD_COUNT; ++op) words[size_t(op)] = int8_t(kOpcodes[op].operands);
  return words;
}();
// The code check packs the operand words two bits per opcode.
static_assert([] {
  for (int8_t words : kOpcodeOperandWords)
    if (words < 0 || words > 3) return false;
  return true;
}());

const char* GetOpcodeName(int32_t opcode) { return IsKnown(opcode) ? kOpcodes[opcode].name : "CMD_UNKNOWN"; }

int GetOpcodeOperandCount(int32_t opcode) { return IsKnown(opcode) ? kOpcodes[opcode].operands : -1; }

int GetStringInstructionLength(const int32_t* code, int codeSize, int pc) {
  if (!code || pc < 0 || pc >= codeSize || code[pc] != CMD_PUSH_CONST_STRING) return 0;
  int textLength = StringConstantLength(code, codeSize, pc + 1);
  if (textLength < 0) return 0;
  int length = 1 + kOpcodes[CMD_PUSH_CONST_STRING].operands + StringConstantWords(textLength);
  return length <= codeSize - pc ? length : 0;
}

char* WriteInstructionLine(char* out, const int32_t* code, int codeSize, int& pc, bool& more) {
  more = false;
  if (!code || pc < 0 || pc >= codeSize) return out;
  return WriteLineAt(out, code, codeSize, pc, more);
}

char* WriteInstructionLines(char* out, const char* limit, const int32_t* code, int codeSize, int& pc, int endPc,
                            bool& more) {
  more = code && pc >= 0;
  if (!more) return out;
  endPc = std::min(endPc, codeSize);
  // Walked in locals: the lines are written through char pointers, which
  // could alias pc and more, so they would be stored and loaded at every byte.
  int at = pc;
  bool going = true;
  while (going && at < endPc) {
    // Only a string's line needs more than the fixed room.
    size_t left = size_t(limit - out);
    if (left < kListingArrowLength + kInstructionLineRoom) break;
    if (code[at] == CMD_PUSH_CONST_STRING && left < kListingArrowLength + InstructionLineRoom(code, codeSize, at))
      break;
    std::memcpy(out, "---> ", kListingArrowLength);
    out = WriteLineAt(out + kListingArrowLength, code, codeSize, at, going);
  }
  pc = at;
  more = going;
  return out;
}

bool DisassembleInstruction(std::string& text, const int32_t* code, int codeSize, int& pc) {
  size_t used = text.size();
  text.resize(used + InstructionLineRoom(code, codeSize, pc));
  bool more = false;
  char* end = WriteInstructionLine(text.data() + used, code, codeSize, pc, more);
  text.resize(size_t(end - text.data()));
  return more;
}
