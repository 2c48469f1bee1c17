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

// The instruction starts of the code, and the instructions whose operand
// must be checked once all starts are known, in code order; or false at the
// first instruction that is unknown or does not fit.
bool FindInstructionStarts(const int32* code, int codeSize, std::vector<bool>& starts, std::vector<int>& checked,
                           std::vector<int>* stringStarts, int& last, std::string& error) {
  starts.assign(size_t(codeSize), false);
  for (int pc = 0; pc < codeSize;) {
    int32 opcode = code[pc];
    if (opcode < 0 || opcode >= CMD_COUNT || opcode == CMD_BREAKPOINT) {
      error = FormatString("bad opcode %d at word %d", opcode, pc);
      return false;
    }
    int length = GetInstructionLength(code, codeSize, pc);
    if (length == 0) {
      error = opcode == CMD_PUSH_CONST_STRING ? FormatString("unterminated string at word %d", pc)
                                              : FormatString("instruction cut off at word %d", pc);
      return false;
    }
    starts[size_t(pc)] = true;
    if ((kTargetChecked >> opcode) & 1) checked.push_back(pc);
    if (opcode == CMD_PUSH_CONST_STRING && stringStarts) stringStarts->push_back(pc);
    last = pc;
    pc += length;
  }
  return true;
}

bool IsStart(const std::vector<bool>& starts, int64 address) {
  return address >= 0 && address < int64(starts.size()) && starts[size_t(address)];
}

bool IsRegisteredTypeFunction(int32 word) {
  const ScriptType* type = GetScriptType(int(uint32(word) >> 16));
  return type && type->GetFunction(word & 0xFFFF);
}

}  // namespace

bool CheckScriptCode(const int32* code, int codeSize, std::vector<bool>& starts, std::string& error,
                     std::vector<int>* stringStarts) {
  if (!code || codeSize <= 0) {
    error = "no code";
    return false;
  }
  // One walk over the instructions; the few with targets are checked after it.
  std::vector<int> checked;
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
