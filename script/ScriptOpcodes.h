#pragma once
#include <string>
// The script instruction set. Code is an array of 32-bit words; an
// instruction is its opcode word followed by its operand words inline, and a
// code address is a word index from the start of the array. Word formats and
// effects are fixed: cached code and the listing depend on them.
//
// ScriptOpcode is the single source of truth; every table that follows opcode
// order (names, operand counts, listing formats) sits in ScriptOpcodes.cpp
// under one marker comment, checked against CMD_COUNT.
#include <array>
#include <cstddef>
#include <cstdint>

enum ScriptOpcode : int32_t {
  CMD_PUSH_CONST_INT = 0,       // value: pushes value
  CMD_PUSH_CONST_FLOAT = 1,     // value (float bits): pushes value
  CMD_PUSH_CONST_STRING = 2,    // text, NUL-terminated, padded to whole words: pushes the text
  CMD_POP = 3,                  // n: drops n words (a negative n reserves -n words)
  CMD_DUPLICATE = 4,            // n: pushes a copy of the top n words in order (n < 1 does nothing)
  CMD_CAST_INT_TO_FLOAT = 5,    // firstcast, casts: converts casts words, the top one firstcast below the top
  CMD_PUSH_SELF = 6,            // pushes the id of the running Script node
  CMD_GET_PARENT = 7,           // pushes the id of the running node's parent, 0 when none
  CMD_PUSH_ROOT = 8,            // pushes the id of the scene's root node, 0 when none
  CMD_ARRAY_LOOKUP = 9,         // arraysize, elementsize: array, index -> element
  CMD_ARRAY_INDEX = 10,         // elementsize: address, index -> address + index * elementsize
  CMD_LOOKUP_VAR = 11,          // size: address -> size words of the running script's variables
  CMD_ASSIGN_VAR = 12,          // size: address, value -> (stored)
  CMD_LOOKUP_EXT_VAR = 13,      // size: entity, address -> size words of that Script's variables
  CMD_ASSIGN_EXT_VAR = 14,      // size: entity, address, value -> (stored there)
  CMD_LOOKUP_PARAM = 15,        // size: offset -> size words at frame base + offset
  CMD_ASSIGN_PARAM = 16,        // size: offset, value -> (stored at frame base + offset)
  CMD_GET_PROPERTY = 17,        // entity, property id -> the property's value
  CMD_SET_PROPERTY = 18,        // size: entity, property id, value -> (set through the setter)
  CMD_FUNCLIB_CALL = 19,        // type << 16 | function index: a value type's function on the stack
  CMD_GLOBAL_CALL = 20,         // global function id: arguments -> result
  CMD_LOCAL_CALL = 21,          // address: calls a function of the running program
  CMD_EXTERNAL_CALL = 22,       // address, paramsize, returnsize: entity, arguments -> another Script's function
  CMD_CLASS_CALL = 23,          // method id, paramsize: entity, arguments -> result of the entity's method
  CMD_JUMP = 24,                // offset: pc = next instruction + offset
  CMD_JUMPIF = 25,              // offset: condition -> jumps when non-zero
  CMD_JUMPIFNOT = 26,           // offset: condition -> jumps when zero
  CMD_GOTO = 27,                // address: state change within the running script
  CMD_EXTERNAL_GOTO = 28,       // address, paramsize: arguments, entity -> state change of that Script
  CMD_RETURN = 29,              // paramsize, returnsize: frame words, result -> result
  CMD_SLEEPFRAME = 30,          // ends the step with SleepFrame
  CMD_SLEEP = 31,               // ends the step with Sleep (the seconds stay on the stack)
  CMD_EXIT = 32,                // ends the step with Exit
  CMD_BREAKPOINT = 33,          // breakpoint (see the interpreter)
  CMD_COUNT = 34,
};

// "CMD_PUSH_CONST_INT" and so on; "CMD_UNKNOWN" for other values.
const char* GetOpcodeName(int32_t opcode);
// Fixed operand words of an opcode (CMD_PUSH_CONST_STRING: 0, its text
// follows); -1 for an unknown opcode.
int GetOpcodeOperandCount(int32_t opcode);
// Fixed operand words per opcode, from the opcode table.
extern const std::array<int8_t, CMD_COUNT> kOpcodeOperandWords;
// GetInstructionLength for CMD_PUSH_CONST_STRING at pc.
int GetStringInstructionLength(const int32_t* code, int codeSize, int pc);
// Words of the instruction at pc (opcode and operands, a string's text
// included), or 0 when it is unknown or does not fit in the code. Inline:
// every walk over the code (checks, loads, the execution form) asks it for
// each instruction.
inline int GetInstructionLength(const int32_t* code, int codeSize, int pc) {
  if (!code || pc < 0 || pc >= codeSize) return 0;
  int32_t opcode = code[pc];
  if (uint32_t(opcode) >= uint32_t(CMD_COUNT)) return 0;
  if (opcode == CMD_PUSH_CONST_STRING) return GetStringInstructionLength(code, codeSize, pc);
  int length = 1 + kOpcodeOperandWords[size_t(opcode)];
  return length <= codeSize - pc ? length : 0;
}
// Words that CMD_PUSH_CONST_STRING's text of this length takes.
inline int StringConstantWords(int length) { return (length + 4) / 4; }

// Prints the listing line of the instruction at pc and moves pc past it.
// False for CMD_EXIT (printed, pc unchanged) and for an instruction that runs
// past the code's end (nothing printed, pc at the end). An unknown opcode
// prints nothing and moves pc by one word.
// The line is appended to the text, so a whole listing is built in one.
bool DisassembleInstruction(std::string& text, const int32_t* code, int codeSize, int& pc);
// The same line written at out, which has room for InstructionLineRoom bytes
// (a line's pieces are copied in fixed rooms, so more than the line may be
// written); answers the end of the line and sets more as
// DisassembleInstruction answers.
constexpr size_t kInstructionLineRoom = 320;
inline size_t InstructionLineRoom(const int32_t* code, int codeSize, int pc) {
  if (!code || pc < 0 || pc >= codeSize || code[pc] != CMD_PUSH_CONST_STRING) return kInstructionLineRoom;
  return kInstructionLineRoom + 4 * size_t(GetStringInstructionLength(code, codeSize, pc));
}
char* WriteInstructionLine(char* out, const int32_t* code, int codeSize, int& pc, bool& more);
// The listing's run of instruction lines: from pc up to endPc (or the code's
// end), each line after the arrow "---> ", until an instruction answers more
// false as above. Stops early, more true and pc at the next instruction, when
// the room up to limit is less than the next line needs (the arrow and its
// InstructionLineRoom); answers the end of the text.
constexpr size_t kListingArrowLength = 5;
char* WriteInstructionLines(char* out, const char* limit, const int32_t* code, int codeSize, int& pc, int endPc,
                            bool& more);
