#include "script/ScriptCodeCheck.h"

#include "core/Format.h"
#include "core/ScriptFunction.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptType.h"

namespace {

// The opcodes whose operand names a code address or a function, as bits.
constexpr uint64 kTargetChecked = (uint64(1) << CMD_JUMP) | (uint64(1) << CMD_JUMPIF) | (uint64(1) << CMD_JUMPIFNOT) |
                                  (uint64(1) << CMD_LOCAL_CALL) | (uint64(1) << CMD_GOTO) |
                                  (uint64(1) << CMD_FUNCLIB_CALL) | (uint64(1) << CMD_GLOBAL_CALL);
static_assert(CMD_COUNT <= 64, "one bit per opcode");

// The fixed operand words of the opcodes below CMD_EXIT, two bits each, so
// that the walk below finds an instruction's length without a table load on
// its chain from one instruction to the next.
uint64 PackedOperandWords() {
  static_assert(CMD_EXIT == 32 && CMD_BREAKPOINT == CMD_COUNT - 1, "32 opcodes below CMD_EXIT");
  uint64 packed = 0;
  for (int op = 0; op < CMD_EXIT; ++op) packed |= uint64(kOpcodeOperandWords[size_t(op)] & 3) << (2 * op);
  return packed;
}

// The instruction starts of the code, and the instructions whose operand
// must be checked once all starts are known, in code order; or false at the
// first instruction that is unknown or does not fit.
bool FindInstructionStarts(const int32* code, int codeSize, std::vector<uint8>& starts, std::vector<int>& checked,
                           std::vector<int>* stringStarts, int& last, std::string& error) {
  static const uint64 operandWords = PackedOperandWords();
  starts.assign(size_t(codeSize), 0);
  // Locals only inside the walk: a byte store may alias anything, which would
  // otherwise reload the vectors' pointers on every instruction.
  uint8* startAt = starts.data();
  int lastStart = 0;
  for (int pc = 0; pc < codeSize;) {
    uint32 opcode = uint32(code[pc]);
    // CMD_BREAKPOINT is the last opcode: a cache never holds one.
    if (opcode >= uint32(CMD_BREAKPOINT)) {
      error = FormatString("bad opcode %d at word %d", int32(opcode), pc);
      return false;
    }
    int length;
    if (opcode == CMD_PUSH_CONST_STRING) {
      length = GetStringInstructionLength(code, codeSize, pc);
      if (length == 0) {
        error = FormatString("unterminated string at word %d", pc);
        return false;
      }
      if (stringStarts) stringStarts->push_back(pc);
    } else {
      length = opcode == CMD_EXIT ? 1 : 1 + int((operandWords >> (2 * opcode)) & 3);
      if (length > codeSize - pc) {
        error = FormatString("instruction cut off at word %d", pc);
        return false;
      }
    }
    startAt[pc] = 1;
    if ((kTargetChecked >> opcode) & 1) checked.push_back(pc);
    lastStart = pc;
    pc += length;
  }
  last = lastStart;
  return true;
}

bool IsStart(const std::vector<uint8>& starts, int64 address) {
  return address >= 0 && address < int64(starts.size()) && starts[size_t(address)];
}

bool IsRegisteredTypeFunction(int32 word) {
  const ScriptType* type = GetScriptType(int(uint32(word) >> 16));
  return type && type->GetFunction(word & 0xFFFF);
}

}  // namespace

bool CheckScriptCode(const int32* code, int codeSize, std::vector<uint8>& starts, std::string& error,
                     std::vector<int>* stringStarts) {
  if (!code || codeSize <= 0) {
    error = "no code";
    return false;
  }
  // One walk over the instructions; the few with targets are checked after it.
  std::vector<int> checked;
  // Room for one in four words, more than real code has: the list is not
  // regrown through the walk.
  checked.reserve(size_t(codeSize) / 4 + 16);
  int last = 0;
  if (stringStarts) stringStarts->clear();
  if (!FindInstructionStarts(code, codeSize, starts, checked, stringStarts, last, error)) return false;
  for (int pc : checked) {
    const int32* operand = code + pc + 1;
    int length = 1 + kOpcodeOperandWords[size_t(code[pc])];
    switch (code[pc]) {
      case CMD_JUMP:
      case CMD_JUMPIF:
      case CMD_JUMPIFNOT:
        if (!IsStart(starts, int64(pc) + length + operand[0])) {
          error = FormatString("jump at word %d leads outside the instructions", pc);
          return false;
        }
        break;
      case CMD_LOCAL_CALL:
      case CMD_GOTO:
        // -1 is the compiler's address of a function called before its body
        // was compiled: the interpreter refuses it when it runs.
        if (operand[0] != -1 && !IsStart(starts, operand[0])) {
          error = FormatString("call or goto at word %d leads outside the instructions", pc);
          return false;
        }
        break;
      case CMD_FUNCLIB_CALL:
        if (!IsRegisteredTypeFunction(operand[0])) {
          error = FormatString("unknown type function at word %d", pc);
          return false;
        }
        break;
      case CMD_GLOBAL_CALL:
        if (operand[0] < 0 || operand[0] >= GetGlobalFunctionCount()) {
          error = FormatString("unknown global function at word %d", pc);
          return false;
        }
        break;
      default:
        break;
    }
  }
  if (code[last] != CMD_EXIT) {
    error = "the code does not end with CMD_EXIT";
    return false;
  }
  return true;
}
