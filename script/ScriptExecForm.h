#pragma once
// ScriptExecForm: the execution form of a program's code, made from the code
// words when a task first runs them and dropped whenever a code word changes
// (new code, linking, breakpoints). The code words stay the stored form; this
// is only how RunTask runs them fast.
//
// Each op stands for one instruction or a fused run of them (a local's read,
// a constant operand and its operator, a comparison and its jump, a local's
// compound assignment) with its operands decoded: frame offsets, constants,
// the value type's operation, jump targets as op indexes. Every op keeps the
// code word index of its first instruction, and the data stack between two
// ops is exactly what the instructions leave, so whatever leaves the fast
// loop (a breakpoint word, a sleep, a run-time error, a saved state) sees the
// task as instruction-by-instruction execution leaves it. A class call site
// remembers the method it found for an entity's class (ScriptCallSiteCache),
// checked against the class and the method table's version on every call.
//
// Ops form blocks: a block starts at a jump target, a call target or after an
// op that transfers control, calls a native or is not run here ("slow"). On
// entering a block the loop checks once that its instructions fit below the
// instruction limit and that the stack holds enough words below the top and
// room above it for every op in it (rest, need, room: from the op to the end
// of its block). The instruction count therefore moves at block ends: the
// limit-th instruction still reports at the same instruction, because a block
// that would reach the limit is run instruction by instruction instead.
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "core/Types.h"
#include "script/ScriptIntrinsic.h"

class ClassType;
class Entity;
class ScriptFunction;
class ScriptProgram;
struct ScriptTypeFunction;

// The op families that run a value type's operation: alone (OP), with a
// constant right operand (K), on a local as left operand (L...), followed by
// a conditional jump on the result (J) or by the store of the result into the
// local (S) or variable (V) whose offset or address lies below the operands;
// and a local's compound assignment with a constant (then maybe a jump, as a
// loop's step does) or another local; and a local's sum with the operation of
// another local and a constant (ADDI, ADDF: "local a = local a + (local b
// operation k)", int or float), as accumulations are; and an operation whose
// last operand is a one-word local (OPL), as "vector * local" is.
#define KAVEL_EXEC_FAMILIES(X) \
  X(OP) X(OPK) X(OPJ) X(OPKJ) X(SETK) X(SETKJ) X(SETL) X(LOPK) X(LOPKJ) X(OPS) X(OPV) X(OPKS) X(OPKV) X(ADDI) \
  X(ADDF) X(OPL)

enum ScriptExecKind : uint16 {
  EXEC_SLOW = 0,        // leaves the loop: the instruction runs one at a time
  EXEC_PUSH,            // k
  EXEC_LOAD_LOCAL1,     // a frame offset
  EXEC_PUSH_LOAD_LOCAL1,  // k, then the local at frame offset a
  EXEC_PUSH_LOAD_LOCAL,   // k, then the b words at frame offset a
  EXEC_OP_STORE_LOCAL,    // function, then the store of its b result words (a operand words)
  EXEC_LOAD_LOCAL,      // a frame offset, b words
  EXEC_LOAD_VAR,        // a address, b words
  EXEC_LOOKUP_VAR,      // b words, address on the stack
  EXEC_ASSIGN_VAR,
  EXEC_LOOKUP_PARAM,    // b words, frame offset on the stack
  EXEC_ASSIGN_PARAM,
  EXEC_POP,             // b words
  EXEC_DUPLICATE,       // b words
  EXEC_CAST,            // a first, b casts
  EXEC_ARRAY_INDEX,     // b element words
  EXEC_ARRAY_LOOKUP,    // a array length, b element words
  EXEC_CHECKED_INDEX,   // a array length, b element words, c words read from the variables (0: none)
  EXEC_LOCAL_INDEX,     // the same with the index the local at frame offset a: k address | length << 32
  EXEC_TYPE_NATIVE,     // function; c: operands include a string
  EXEC_JUMP,            // target op
  EXEC_JUMPIF,
  EXEC_JUMPIFNOT,
  EXEC_LOCAL_CALL,      // target op, b address
  EXEC_RETURN,          // a parameter words, b result words
  EXEC_CLASS_CALL,      // a method id, b parameter words, c call-site cache
  EXEC_GLOBAL_CALL,     // a global function id
  EXEC_PUSH_SELF,
  EXEC_LOOP_ADD_LESS,   // a loop's int step (local a += k), then its test (the op at target): "local < b"
  EXEC_REMAINDER_BY,    // int % a positive constant b: k its reciprocal
  EXEC_LOCAL_REMAINDER_BY,  // the same of the local at frame offset a, pushed
  EXEC_ADD_REMAINDER_BY,    // int local a += local b % a positive constant c: k its reciprocal
  EXEC_FALL,            // runs on into the block that starts after it
  // Float statements of two operations (each +, - or *; c: the first's code,
  // the second's << 8) on the local at frame offset a, stored back into it:
  EXEC_SET_FLOAT_CONSTANTS,  // "a = a op k1 op k2": k1 in k's low half, k2 in its high half
  EXEC_SET_FLOAT_LOCAL,      // "a = a op k op local b"
  // A local's statement with an operation of two other locals, as
  // integration and accumulation are ("p = p + v * dt", "s = s + x * y"):
  // "local a = local a outer (local b inner local c)", of a's, b's and c's
  // words in k (16 bits each, from the low end), the operations' codes in
  // target (inner, outer << 16); neither reports an error.
  EXEC_SET_LOCAL_OF_LOCALS,  // any value types, through the operations' switch
  EXEC_SET_FLOAT_OF_LOCALS,  // floats, each operation +, - or *
  EXEC_SET_INT_OF_LOCALS,    // ints, each operation +, - or *
  EXEC_SET_FLOAT3_OF_LOCALS, // float3 + or - float3 local b * float local c (or float * float3)
  // A one-word local's operation with an element of a variable array indexed
  // by a one-word local ("sum = sum + data[i]"): local a, index local b, k the
  // array's address | its length << 32, target the operation's code.
  EXEC_SET_LOCAL_OF_ELEMENT,
  // "(local a op k1) op k2" stored into the local (b 0) or variable (b 1)
  // whose offset or address lies on the top, as scaled and offset values
  // are ("data[i] = i * 2 + 1"), each operation +, - or *:
  EXEC_STORE_INT_OPERATIONS,    // ints, as "a * m + n": m in k's low half, n in its high half
  EXEC_STORE_FLOAT_OPERATIONS,  // floats (c: the first's code, the second's << 8), k1 low, k2 high
#define KAVEL_EXEC_FAMILY_KINDS(family)                          \
  EXEC_##family##_FIRST,                                         \
  EXEC_##family##_LAST = EXEC_##family##_FIRST + INTRINSIC_COUNT - 1,
  KAVEL_EXEC_FAMILIES(KAVEL_EXEC_FAMILY_KINDS)
#undef KAVEL_EXEC_FAMILY_KINDS
  EXEC_KIND_COUNT
};

struct ScriptExecOp {
  // The loop's handler for the kind, set when the loop first runs the form.
  const void* handler = nullptr;
  uint16 kind = EXEC_SLOW;
  int32 pc = 0;    // code word index of its first instruction
  int32 a = 0, b = 0, c = 0;
  int32 target = 0;  // the op a jump or call goes to
  int32 next = 0;  // code word index after its last instruction
  // From this op to the end of its block: instructions, words needed below
  // the top and words of room above it.
  int32 rest = 0, need = 0, room = 0;
  Word k = 0;      // a constant operand
  const ScriptTypeFunction* function = nullptr;
};

// A class call site: the entity its id found last time, while the id
// registry's version stays, and the method the entity's class had there.
struct ScriptCallSiteCache {
  uint32 id = 0;
  uint32 idVersion = 0;  // IdRegistry::GetVersion() when the id was looked up
  Entity* entity = nullptr;
  const std::type_info* objectType = nullptr;  // the dynamic type of an entity called here
  const ClassType* type = nullptr;
  ScriptFunction* method = nullptr;
  uint32 version = 0;  // the class table's version when it was filled
  bool takesText = false;
};

struct ScriptExecForm {
  std::vector<ScriptExecOp> ops;
  // Op index by code word index; -1 inside an op or outside any.
  std::vector<int32> opAt;
  std::vector<ScriptCallSiteCache> callSites;
  bool threaded = false;  // the ops' handlers are set
};

// Translates the program's code as it stands (breakpoint words included).
ScriptExecForm* BuildScriptExecForm(const ScriptProgram& program);
