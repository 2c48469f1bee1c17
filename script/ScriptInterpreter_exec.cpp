// The execution-form loop of RunTask: ops dispatched through a table of
// handler addresses with the stack top, frame base and variables in locals.
// A block's instruction count, stack words and stack room are checked once
// when the block is entered (see ScriptExecForm.h); inside a block an op
// checks only what depends on values (frame offsets, variable addresses,
// array indexes, the entity of a call). Any check that fails, and every slow
// op, leaves the loop with the task at that op's first instruction, so the
// one-instruction path runs it and reports exactly as it always does.
//
// A family's ops have a handler of their own for each operation of the short
// lists below, with the operation inlined; every other operation of the
// family runs through one handler per family that switches on the
// operation. Handlers for every (family, operation) pair made the function
// so large in blocks that the compilers' analyses of its dispatch took many
// minutes (tens with the sanitizers); builds with the address sanitizer keep
// only the per-family handlers, which run the same ops the same way.
#include <array>
#include <typeinfo>

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/StringPool.h"
#include "platform/AddressSanitizer.h"
#include "script/Script.h"
#include "script/ScriptExecForm.h"
#include "script/ScriptInterpreterInternal.h"

// The operations that get handlers of their own in every family: what games'
// scalar code does most (the profile of the demo and the benchmarks). Vector
// and one-operand operations get their own only alone and with a local
// operand (the only families they fuse into).
#if KAVEL_ADDRESS_SANITIZER
#define KAVEL_SPECIALISED_SCALARS(X)
#define KAVEL_SPECIALISED_VECTORS(X)
#else
#define KAVEL_SPECIALISED_SCALARS(X)                                                                     \
  X(INT_ADD, IntAdd)                                                                                     \
  X(INT_SUBTRACT, IntSubtract) X(INT_MULTIPLY, IntMultiply) X(INT_LESS, IntLess) X(INT_GREATER, IntGreater) \
      X(INT_LESS_EQUAL, IntLessEqual) X(INT_GREATER_EQUAL, IntGreaterEqual) X(INT_EQUAL, IntEqual)         \
          X(INT_NOT_EQUAL, IntNotEqual) X(FLOAT_ADD, FloatAdd) X(FLOAT_SUBTRACT, FloatSubtract)            \
              X(FLOAT_MULTIPLY, FloatMultiply) X(FLOAT_LESS, FloatLess) X(FLOAT_GREATER, FloatGreater)     \
                  X(FLOAT_EQUAL, FloatEqual)
#define KAVEL_SPECIALISED_VECTORS(X)                                                                       \
  X(FLOAT3_ADD, Float3Add) X(FLOAT3_SUBTRACT, Float3Subtract) X(FLOAT3_SCALE, Float3Scale)                   \
      X(FLOAT_SCALE_FLOAT3, FloatScaleFloat3) X(INT_INCREMENT, IntIncrement) X(INT_DECREMENT, IntDecrement) \
          X(FLOAT_NEGATE, FloatNegate)
#endif

namespace script_vm {

namespace {

// Copies count words to a target that is below the source or apart from it
// (every copy of the loop is one of these), without a library call for the
// small values that vectors are.
__attribute__((always_inline)) inline void CopyDown(Word* target, const Word* source, int64_t count) {
  switch (count) {
    case 4:
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
      target[3] = source[3];
      return;
    case 3:
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
      return;
    case 2:
      target[0] = source[0];
      target[1] = source[1];
      return;
    case 1:
      target[0] = source[0];
      return;
    default:
      MoveWords(target, source, count);
  }
}

// The remainder of a by a divisor from 1 to INT_MAX through its reciprocal
// (~0 / divisor + 1 in 64 bits): exact for every 32-bit magnitude, with the
// sign of a as the script's remainder has it.
__attribute__((always_inline)) inline int32 RemainderBy(int32 a, uint64 reciprocal, int32 divisor) {
  uint32 magnitude = a < 0 ? 0u - uint32(a) : uint32(a);
  uint64 low = reciprocal * magnitude;
  auto remainder = uint32((static_cast<unsigned __int128>(low) * uint32(divisor)) >> 64);
  return a < 0 ? int32(0u - remainder) : int32(remainder);
}

// The float addition, subtraction or multiplication of the code, as the
// operations themselves compute it (in float, never contracted).
__attribute__((always_inline)) inline float FloatArithmetic(int code, float a, float b) {
  switch (code) {
    case INTRINSIC_FLOAT_ADD:
      return a + b;
    case INTRINSIC_FLOAT_SUBTRACT:
      return a - b;
    default:
      return a * b;
  }
}

// x op1 k1 op2 k2 of an op whose codes are c (op1 low, op2 above it) and
// whose constants are k (k1 low, k2 high), in the statement's order.
__attribute__((always_inline)) inline float FloatTwoConstants(int32 c, Word k, float x) {
  float once = FloatArithmetic(c & 0xFF, x, WordToFloat(Word(uint32(k))));
  return FloatArithmetic(c >> 8, once, WordToFloat(Word(uint32(k >> 32))));
}

// The int addition, subtraction or multiplication of the code, wrapping as
// the operations do.
__attribute__((always_inline)) inline uint32 IntArithmetic(int code, uint32 a, uint32 b) {
  switch (code) {
    case INTRINSIC_INT_ADD:
      return a + b;
    case INTRINSIC_INT_SUBTRACT:
      return a - b;
    default:
      return a * b;
  }
}

// The switch over every operation, kept out of the loop: the families'
// shared handlers call it rather than each holding a copy.
__attribute__((noinline)) Word* RunOperation(ScriptIntrinsic code, Word* top) { return RunIntrinsic(code, top); }

}  // namespace

void RunExecForm(ScriptTask& task, int limit, ExecRun& run) {
  const int count = run.count;
  Script* const running = task.running;
  ScriptProgram* const program = running ? running->GetProgram() : nullptr;
  if (!program || task.pc < 0 || task.pc >= program->GetCodeSize()) return;
  const std::shared_ptr<const ScriptExecForm>& programForm = program->GetExecForm();
  const ScriptExecForm* const form = programForm.get();
  if (!form) return;
  // A native may drop the program's form while it runs: the ops are held
  // from the first native call on (a run without one takes no reference).
  std::shared_ptr<const ScriptExecForm> held;
  const int32 entry = form->opAt[size_t(task.pc)];
  if (entry < 0) return;

  // Only what the ops use on their fast paths is held in locals: the rest is
  // read from the form where needed, so the hot values keep their registers.
  const ScriptExecOp* const ops = form->ops.data();
  Word* const base = task.data.GetBase();
  Word* const end = base + task.data.GetCapacity();
  Word* top = task.data.top;
  Word* variables = running->GetVariables();
  int64_t variableCount = running->GetVariableCount();
  ScriptCallStack& calls = task.calls;
  int64_t frameBase = calls.GetDepth() ? calls.Top().dataBase : 0;
  // Instructions left below the limit at the end of the block being run.
  int64_t left = int64_t(limit) - count;
  const ScriptExecOp* op = ops + entry;
  int32 leavePc = 0;
  int depthAtCall = 0;
  Word knownText = 0;  // none is a script text as well

  struct Handler {
    int kind;
    const void* label;
  };
#define KAVEL_FAMILY_FIRST(family) int(EXEC_##family##_FIRST),
  static const std::array<const void*, EXEC_KIND_COUNT> kLabels = [](std::initializer_list<Handler> list,
                                                                      const void* slow) {
    std::array<const void*, EXEC_KIND_COUNT> table;
    table.fill(slow);
    for (const Handler& handler : list) table[size_t(handler.kind)] = handler.label;
    // A family's operations without a handler of their own take the family's.
    for (int family : {KAVEL_EXEC_FAMILIES(KAVEL_FAMILY_FIRST)})
      for (int code = 1; code < int(INTRINSIC_COUNT); ++code)
        if (table[size_t(family + code)] == slow) table[size_t(family + code)] = table[size_t(family)];
    return table;
  }({
                                                                        {EXEC_PUSH, &&push},
                                                                        {EXEC_LOAD_LOCAL1, &&loadLocal1},
                                                                        {EXEC_PUSH_LOAD_LOCAL1, &&pushLoadLocal1},
                                                                        {EXEC_PUSH_LOAD_LOCAL, &&pushLoadLocal},
                                                                        {EXEC_OP_STORE_LOCAL, &&opStoreLocal},
                                                                        {EXEC_LOAD_LOCAL, &&loadLocal},
                                                                        {EXEC_LOAD_VAR, &&loadVar},
                                                                        {EXEC_LOOKUP_VAR, &&lookupVar},
                                                                        {EXEC_ASSIGN_VAR, &&assignVar},
                                                                        {EXEC_LOOKUP_PARAM, &&lookupParam},
                                                                        {EXEC_ASSIGN_PARAM, &&assignParam},
                                                                        {EXEC_POP, &&pop},
                                                                        {EXEC_DUPLICATE, &&duplicate},
                                                                        {EXEC_CAST, &&cast},
                                                                        {EXEC_ARRAY_INDEX, &&arrayIndex},
                                                                        {EXEC_ARRAY_LOOKUP, &&arrayLookup},
                                                                        {EXEC_CHECKED_INDEX, &&checkedIndex},
                                                                        {EXEC_LOCAL_INDEX, &&localIndex},
                                                                        {EXEC_TYPE_NATIVE, &&typeNative},
                                                                        {EXEC_JUMP, &&jump},
                                                                        {EXEC_JUMPIF, &&jumpIf},
                                                                        {EXEC_JUMPIFNOT, &&jumpIfNot},
                                                                        {EXEC_LOCAL_CALL, &&localCall},
                                                                        {EXEC_RETURN, &&returnCall},
                                                                        {EXEC_CLASS_CALL, &&classCall},
                                                                        {EXEC_GLOBAL_CALL, &&globalCall},
                                                                        {EXEC_PUSH_SELF, &&pushSelf},
                                                                        {EXEC_REMAINDER_BY, &&remainderBy},
                                                                        {EXEC_LOOP_ADD_LESS, &&loopAddLess},
                                                                        {EXEC_LOCAL_REMAINDER_BY, &&localRemainderBy},
                                                                        {EXEC_ADD_REMAINDER_BY, &&addRemainderBy},
                                                                        {EXEC_FALL, &&fall},
                                                                        {EXEC_SET_FLOAT_CONSTANTS, &&setFloatConstants},
                                                                        {EXEC_SET_FLOAT_LOCAL, &&setFloatLocal},
                                                                        {EXEC_SET_LOCAL_OF_LOCALS, &&setLocalOfLocals},
                                                                        {EXEC_SET_FLOAT_OF_LOCALS, &&setFloatOfLocals},
                                                                        {EXEC_SET_INT_OF_LOCALS, &&setIntOfLocals},
                                                                        {EXEC_SET_FLOAT3_OF_LOCALS, &&setFloat3OfLocals},
                                                                        {EXEC_SET_LOCAL_OF_ELEMENT, &&setLocalOfElement},
                                                                        {EXEC_STORE_INT_OPERATIONS, &&storeIntOperations},
                                                                        {EXEC_STORE_FLOAT_OPERATIONS, &&storeFloatOperations},
#define KAVEL_FAMILY_LABELS(family) {int(EXEC_##family##_FIRST), &&family##_GENERIC},
                                                                        KAVEL_EXEC_FAMILIES(KAVEL_FAMILY_LABELS)
#undef KAVEL_FAMILY_LABELS
#define KAVEL_SCALAR_LABELS(code, operation)                                                        \
  {int(EXEC_OP_FIRST) + int(INTRINSIC_##code), &&OP_##code},                                       \
      {int(EXEC_OPK_FIRST) + int(INTRINSIC_##code), &&OPK_##code},                                  \
      {int(EXEC_OPJ_FIRST) + int(INTRINSIC_##code), &&OPJ_##code},                                  \
      {int(EXEC_OPKJ_FIRST) + int(INTRINSIC_##code), &&OPKJ_##code},                                \
      {int(EXEC_SETK_FIRST) + int(INTRINSIC_##code), &&SETK_##code},                                \
      {int(EXEC_SETL_FIRST) + int(INTRINSIC_##code), &&SETL_##code},                                \
      {int(EXEC_SETKJ_FIRST) + int(INTRINSIC_##code), &&SETKJ_##code},                              \
      {int(EXEC_LOPK_FIRST) + int(INTRINSIC_##code), &&LOPK_##code},                                \
      {int(EXEC_LOPKJ_FIRST) + int(INTRINSIC_##code), &&LOPKJ_##code},                              \
      {int(EXEC_OPS_FIRST) + int(INTRINSIC_##code), &&OPS_##code},                                  \
      {int(EXEC_OPV_FIRST) + int(INTRINSIC_##code), &&OPV_##code},                                  \
      {int(EXEC_OPKS_FIRST) + int(INTRINSIC_##code), &&OPKS_##code},                                \
      {int(EXEC_OPKV_FIRST) + int(INTRINSIC_##code), &&OPKV_##code},                                \
      {int(EXEC_ADDI_FIRST) + int(INTRINSIC_##code), &&ADDI_##code},                                \
      {int(EXEC_ADDF_FIRST) + int(INTRINSIC_##code), &&ADDF_##code},                                \
      {int(EXEC_OPL_FIRST) + int(INTRINSIC_##code), &&OPL_##code},
                                                                        KAVEL_SPECIALISED_SCALARS(KAVEL_SCALAR_LABELS)
#undef KAVEL_SCALAR_LABELS
#define KAVEL_VECTOR_LABELS(code, operation)                  \
  {int(EXEC_OP_FIRST) + int(INTRINSIC_##code), &&OP_##code}, \
      {int(EXEC_OPL_FIRST) + int(INTRINSIC_##code), &&OPL_##code},
                                                                        KAVEL_SPECIALISED_VECTORS(KAVEL_VECTOR_LABELS)
#undef KAVEL_VECTOR_LABELS
                                                                    },
                                                                    &&slow);

  if (!form->threaded) {
    auto& mutableForm = const_cast<ScriptExecForm&>(*form);
    for (ScriptExecOp& each : mutableForm.ops) each.handler = kLabels[each.kind];
    mutableForm.threaded = true;
  }

#define DISPATCH() goto* op->handler
#define NEXT()  \
  do {          \
    ++op;       \
    DISPATCH(); \
  } while (0)
// Enters the op that starts a block, after the block's checks.
#define ENTER(target)                                                                        \
  do {                                                                                       \
    op = (target);                                                                           \
    if (op->rest >= left || end - top < op->room || top - base < op->need) goto leave;    \
    left -= op->rest;                                                                        \
    DISPATCH();                                                                              \
  } while (0)
// Enters what follows the current op in the code, when it has an op.
#define ENTER_NEXT()                                         \
  do {                                                       \
    if (op[1].pc == op->next) ENTER(op + 1);                    \
    leavePc = op->next;                                      \
    goto leaveAt;                                            \
  } while (0)
#define ENTER_PC(pc)                                                 \
  do {                                                               \
    int32 at = (pc) >= 0 && (pc) < int(form->opAt.size()) ? form->opAt[size_t(pc)] : -1; \
    if (at >= 0) ENTER(ops + at);                                    \
    leavePc = (pc);                                                  \
    goto leaveAt;                                                    \
  } while (0)

  // The entry op may lie inside a block: its rest of the block is checked.
  ENTER(op);

push:
  *top++ = op->k;
  NEXT();
pushSelf:
  *top++ = EntityWord(running);
  NEXT();
loadLocal1: {
  int64_t first = frameBase + op->a;
  if (uint64(first) >= uint64(top - base)) goto bail;
  *top++ = base[first];
  NEXT();
}
loopAddLess: {
  // The step, then the test of the same local against the bound: while it
  // holds, the test's block (that one op) and the body's block after it are
  // entered as one; a failed entry leaves at the test, the step done.
  int64_t first = frameBase + op->a;
  if (uint64(first) >= uint64(top - base)) goto bail;
  base[first] = UnsignedToWord(WordToUnsigned(base[first]) + WordToUnsigned(op->k));
  const ScriptExecOp* test = ops + op->target;
  if (WordToInt(base[first]) < op->b) {
    op = test + 1;
    if (op->rest + test->rest >= left || end - top < op->room || top - base < op->need) {
      op = test;
      goto leave;
    }
    left -= op->rest + test->rest;
    DISPATCH();
  }
  op = test;
  if (op->rest >= left) goto leave;
  left -= op->rest;
  ENTER(ops + op->target);
}
remainderBy:
  top[-1] = IntToWord(RemainderBy(WordToInt(top[-1]), uint64(op->k), op->b));
  NEXT();
localRemainderBy: {
  int64_t first = frameBase + op->a;
  if (uint64(first) >= uint64(top - base)) goto bail;
  *top++ = IntToWord(RemainderBy(WordToInt(base[first]), uint64(op->k), op->b));
  NEXT();
}
addRemainderBy: {
  int64_t first = frameBase + op->a, second = frameBase + op->b;
  if (uint64(first) >= uint64(top - base) || uint64(second) >= uint64(top - base)) goto bail;
  base[first] = UnsignedToWord(WordToUnsigned(base[first]) +
                               uint32(RemainderBy(WordToInt(base[second]), uint64(op->k), op->c)));
  NEXT();
}
setFloatConstants: {
  // The local lies below the statement's own words (as its store checks).
  int64_t first = frameBase + op->a;
  if (uint64(first) >= uint64(top - base)) goto bail;
  base[first] = FloatToWord(FloatTwoConstants(op->c, op->k, WordToFloat(base[first])));
  NEXT();
}
setFloatLocal: {
  int64_t first = frameBase + op->a, second = frameBase + op->b;
  if (uint64(first) >= uint64(top - base) || uint64(second) >= uint64(top - base)) goto bail;
  float value = FloatArithmetic(op->c & 0xFF, WordToFloat(base[first]), WordToFloat(op->k));
  value = FloatArithmetic(op->c >> 8, value, WordToFloat(base[second]));
  base[first] = FloatToWord(value);
  NEXT();
}
setLocalOfLocals: {
  // The three locals lie below the statement's own words (as its store
  // checks); their words are copied above the top and operated on there.
  int64_t words = int64_t(op->k & 0xFFFF), left = int64_t(op->k >> 16 & 0xFFFF), right = int64_t(op->k >> 32);
  int64_t first = frameBase + op->a, second = frameBase + op->b, third = frameBase + op->c, below = top - base;
  if (first < 0 || second < 0 || third < 0 || first + words > below || second + left > below ||
      third + right > below)
    goto bail;
  CopyDown(top, base + first, words);
  CopyDown(top + words, base + second, left);
  CopyDown(top + words + left, base + third, right);
  Word* result = RunOperation(ScriptIntrinsic(op->target & 0xFFFF), top + words + left + right);
  RunOperation(ScriptIntrinsic(op->target >> 16), result);
  CopyDown(base + first, top, words);
  NEXT();
}
// The three one-word locals of a scalar statement, below its own words.
#define KAVEL_THREE_SCALAR_LOCALS()                                                                \
  int64_t first = frameBase + op->a, second = frameBase + op->b, third = frameBase + op->c;        \
  uint64 below = uint64(top - base);                                                               \
  if (uint64(first) >= below || uint64(second) >= below || uint64(third) >= below) goto bail
setFloatOfLocals: {
  KAVEL_THREE_SCALAR_LOCALS();
  float value = FloatArithmetic(op->target & 0xFFFF, WordToFloat(base[second]), WordToFloat(base[third]));
  base[first] = FloatToWord(FloatArithmetic(op->target >> 16, WordToFloat(base[first]), value));
  NEXT();
}
setIntOfLocals: {
  KAVEL_THREE_SCALAR_LOCALS();
  uint32 value = IntArithmetic(op->target & 0xFFFF, WordToUnsigned(base[second]), WordToUnsigned(base[third]));
  base[first] = UnsignedToWord(IntArithmetic(op->target >> 16, WordToUnsigned(base[first]), value));
  NEXT();
}
#undef KAVEL_THREE_SCALAR_LOCALS
setFloat3OfLocals: {
  int64_t first = frameBase + op->a, second = frameBase + op->b, third = frameBase + op->c, below = top - base;
  if (first < 0 || second < 0 || third < 0 || first + 3 > below || second + 3 > below || third >= below)
    goto bail;
  float3 scaled = WordsToFloat3(base + second) * WordToFloat(base[third]);
  float3 value = WordsToFloat3(base + first);
  Float3ToWords((op->target >> 16) == INTRINSIC_FLOAT3_ADD ? value + scaled : value - scaled, base + first);
  NEXT();
}
setLocalOfElement: {
  // The element's checks are the index's and the variable's, as for
  // localIndex; int and float sums inline, any other operation above the top.
  int64_t first = frameBase + op->a, second = frameBase + op->b;
  if (uint64(first) >= uint64(top - base) || uint64(second) >= uint64(top - base)) goto bail;
  int32 index = WordToInt(base[second]);
  if (index < 0 || index >= int32(uint32(op->k >> 32))) goto bail;
  auto address = int32(uint32(op->k) + uint32(index));
  if (address < 0 || address >= variableCount) goto bail;
  Word element = variables[address];
  if (op->target == INTRINSIC_INT_ADD) {
    base[first] = UnsignedToWord(WordToUnsigned(base[first]) + WordToUnsigned(element));
  } else if (op->target == INTRINSIC_FLOAT_ADD) {
    base[first] = FloatToWord(WordToFloat(base[first]) + WordToFloat(element));
  } else {
    top[0] = base[first];
    top[1] = element;
    RunOperation(ScriptIntrinsic(op->target), top + 2);
    base[first] = top[0];
  }
  NEXT();
}
// The local may be the store's own offset or address word, as its read
// finds it; the store checks that word as it does alone.
#define KAVEL_CONSTANT_OPERATIONS_SLOT()                          \
  int64_t first = frameBase + op->a;                              \
  if (uint64(first) >= uint64(top - base)) goto bail;             \
  Word* slot = nullptr;                                           \
  if (op->b) {                                                    \
    int32 address = WordToInt(top[-1]);                           \
    if (address < 0 || address >= variableCount) goto bail;       \
    slot = variables + address;                                   \
  } else {                                                        \
    int64_t second = frameBase + WordToInt(top[-1]);              \
    if (uint64(second) >= uint64(top - 1 - base)) goto bail;      \
    slot = base + second;                                         \
  }
storeIntOperations: {
  KAVEL_CONSTANT_OPERATIONS_SLOT();
  *slot = UnsignedToWord(WordToUnsigned(base[first]) * uint32(op->k) + uint32(op->k >> 32));
  --top;
  NEXT();
}
storeFloatOperations: {
  KAVEL_CONSTANT_OPERATIONS_SLOT();
  *slot = FloatToWord(FloatTwoConstants(op->c, op->k, WordToFloat(base[first])));
  --top;
  NEXT();
}
#undef KAVEL_CONSTANT_OPERATIONS_SLOT
pushLoadLocal1: {
  // The local lies below the constant's word.
  int64_t first = frameBase + op->a;
  if (uint64(first) > uint64(top - base)) goto bail;
  top[0] = op->k;
  top[1] = base[first];
  top += 2;
  NEXT();
}
pushLoadLocal: {
  int64_t first = frameBase + op->a;
  if (first < 0 || first + op->b > top + 1 - base) goto bail;
  top[0] = op->k;
  CopyDown(top + 1, base + first, op->b);
  top += 1 + op->b;
  NEXT();
}
opStoreLocal: {
  // The store's offset word lies below the operands.
  Word* offsetWord = top - op->a - 1;
  int64_t first = frameBase + WordToInt(*offsetWord);
  if (first < 0 || first + op->b > offsetWord - base) goto bail;
  // An operation that reports a zero divisor shows the operator's position.
  if (IntrinsicMayReport(op->function->intrinsic)) task.pc = op->c;
  top = RunIntrinsic(op->function->intrinsic, top);
  CopyDown(base + first, top - op->b, op->b);
  top = offsetWord;
  NEXT();
}
loadLocal: {
  int64_t first = frameBase + op->a;
  if (first < 0 || first + op->b > top - base) goto bail;
  CopyDown(top, base + first, op->b);
  top += op->b;
  NEXT();
}
loadVar:
  if (op->a + int64_t(op->b) > variableCount) goto bail;
  CopyDown(top, variables + op->a, op->b);
  top += op->b;
  NEXT();
lookupVar: {
  int32 address = WordToInt(top[-1]);
  if (address < 0 || address + int64_t(op->b) > variableCount) goto bail;
  CopyDown(top - 1, variables + address, op->b);
  top += op->b - 1;
  NEXT();
}
assignVar: {
  Word* addressWord = top - 1 - op->b;
  int32 address = WordToInt(*addressWord);
  if (address < 0 || address + int64_t(op->b) > variableCount) goto bail;
  CopyDown(variables + address, top - op->b, op->b);
  top = addressWord;
  NEXT();
}
lookupParam: {
  int64_t first = frameBase + WordToInt(top[-1]);
  if (first < 0 || first + op->b > top - 1 - base) goto bail;
  CopyDown(top - 1, base + first, op->b);
  top += op->b - 1;
  NEXT();
}
assignParam: {
  Word* offsetWord = top - 1 - op->b;
  int64_t first = frameBase + WordToInt(*offsetWord);
  if (first < 0 || first + op->b > offsetWord - base) goto bail;
  CopyDown(base + first, top - op->b, op->b);
  top = offsetWord;
  NEXT();
}
pop:
  top -= op->b;
  NEXT();
duplicate:
  if (op->b >= 1) {
    CopyDown(top, top - op->b, op->b);
    top += op->b;
  }
  NEXT();
cast:
  for (Word* word = top - op->a - op->b; word < top - op->a; ++word) *word = FloatToWord(float(WordToInt(*word)));
  NEXT();
arrayIndex:
  top[-2] = IntToWord(int32(uint32(top[-2]) + uint32(WordToInt(top[-1])) * uint32(op->b)));
  --top;
  NEXT();
arrayLookup: {
  int32 index = WordToInt(top[-1]);
  if (index < 0 || index >= op->a) goto bail;
  Word* array = top - 1 - int64_t(op->a) * op->b;
  CopyDown(array, array + int64_t(index) * op->b, op->b);
  top = array + op->b;
  NEXT();
}
checkedIndex: {
  // The duplicate index checked against the length, then the element's
  // address (and maybe its words) in place of address and index.
  int32 index = WordToInt(top[-1]);
  if (index < 0 || index >= op->a) goto bail;
  uint32 address = uint32(top[-2]) + uint32(index) * uint32(op->b);
  if (op->c) {
    if (int32(address) < 0 || int32(address) + int64_t(op->c) > variableCount) goto bail;
    CopyDown(top - 2, variables + int32(address), op->c);
    top += op->c - 2;
    NEXT();
  }
  top[-2] = IntToWord(int32(address));
  --top;
  NEXT();
}
localIndex: {
  int64_t first = frameBase + op->a;
  if (uint64(first) >= uint64(top - base)) goto bail;
  int32 index = WordToInt(base[first]);
  if (index < 0 || index >= int32(uint32(op->k >> 32))) goto bail;
  uint32 address = uint32(op->k) + uint32(index) * uint32(op->b);
  if (op->c) {
    if (int32(address) < 0 || int32(address) + int64_t(op->c) > variableCount) goto bail;
    CopyDown(top, variables + int32(address), op->c);
    top += op->c;
    NEXT();
  }
  *top++ = IntToWord(int32(address));
  NEXT();
}
typeNative: {
  const ScriptTypeFunction* function = op->function;
  if (op->c) {
    // Text operands must be script texts; the last interned one found stays
    // one until the run ends, so a loop's constant is looked up once.
    const Signature& signature = function->signature;
    const Word* word = top - function->operandWords;
    for (int i = 0; i <= signature.argumentCount; ++i) {
      int type = i == 0 ? op->a : signature.argumentTypes[i - 1];
      if (type == VT_STRING && *word != knownText) {
        if (!IsScriptText(*word)) goto bail;
        if (!StringPoolContains(WordToPointer<const char>(*word))) knownText = *word;
      }
      word += ScriptTypeWords(type);
    }
  }
  if (!held) held = programForm;
  task.data.top = top;
  task.pc = op->next;
  function->native(task.data);
  top = task.data.top;
  ENTER_NEXT();
}
jump:
  ENTER(ops + op->target);
jumpIf:
  if (*--top != 0) ENTER(ops + op->target);
  ENTER_NEXT();
jumpIfNot:
  if (*--top == 0) ENTER(ops + op->target);
  ENTER_NEXT();
localCall: {
  if (calls.IsFull()) goto bail;
  ScriptCallFrame& frame = calls.Push();
  frame.caller = running;
  frame.returnPc = op->next;
  frame.function = op->b;
  frame.dataBase = int(top - base);
  frame.outermost = false;
  frameBase = frame.dataBase;
  ENTER(ops + op->target);
}
returnCall: {
  // A return that goes back into another script is the one-instruction path's.
  if (calls.GetDepth() == 0 || calls.Top().caller != running) goto bail;
  CopyDown(top - op->b - op->a, top - op->b, op->b);
  top -= op->a;
  if (calls.Top().outermost) {
    // The run ends, as the one-instruction path ends it; the caller counts
    // the return.
    task.pc = calls.Pop().returnPc;
    task.data.top = top;
    run.result = STEP_EXIT;
    run.finished = true;
    run.count = int(limit - left - op->rest);
    return;
  }
  int32 returnPc = calls.Pop().returnPc;
  frameBase = calls.GetDepth() ? calls.Top().dataBase : 0;
  ENTER_PC(returnPc);
}
classCall: {
  int parameters = op->b;
  Word* first = top - parameters - 1;
  ScriptCallSiteCache& site = const_cast<ScriptCallSiteCache&>(form->callSites[size_t(op->c)]);
  // The entity the same id found while no id changed its object; else the
  // look-up, where the object's dynamic type, once known to be an entity's,
  // spares the cast (type records compared by address: a type seen through
  // two records only takes the cast again).
  Entity* entity = site.entity;
  if (uint32(*first) != site.id || site.idVersion != IdRegistry::GetVersion() || !entity) {
    IdObject* object = FindObjectById(ObjectId(uint32(*first)));
    if (!object) goto bail;
    const std::type_info* dynamicType = &typeid(*object);
    if (dynamicType != site.objectType) {
      if (!dynamic_cast<Entity*>(object)) goto bail;
      site.objectType = dynamicType;
    }
    entity = static_cast<Entity*>(object);
    site.id = uint32(*first);
    site.idVersion = IdRegistry::GetVersion();
    site.entity = entity;
  }
  ClassType* type = entity->GetClass();
  if (site.type != type || site.version != ClassType::GetMethodTableVersion()) {
    ScriptFunction* found = type ? type->GetMethod(op->a) : nullptr;
    if (!found) goto bail;
    site.type = type;
    site.method = found;
    site.version = ClassType::GetMethodTableVersion();
    site.takesText = false;
    for (int i = 0; i < found->GetArgumentCount(); ++i) site.takesText |= found->GetArgumentType(i) == VT_STRING;
  }
  ScriptFunction* method = site.method;
  int results = method->GetResultWords();
  if (parameters != method->GetArgumentWords() || results >= kMaxCallBlockWords ||
      parameters >= kMaxCallBlockWords || end - first < results)
    goto bail;
  if (site.takesText &&
      ForgedText(first + 1, method->GetArgumentCount(), [&](int i) { return method->GetArgumentType(i); }) >= 0)
    goto bail;
  Word block[kMaxCallBlockWords];
  CopyDown(block, first, 1 + parameters);
  for (int i = 1 + parameters; i < results; ++i) block[i] = 0;
  top = first;
  task.data.top = top;
  task.pc = op->next;
  depthAtCall = calls.GetDepth();
  if (!held) held = programForm;
  method->Call(entity, block);
  if (results == 1 && method->GetResultType() == VT_STRING) block[0] = PoolTextWord(block[0]);
  run.result = FinishNativeCall(task, block, results);
  goto afterNative;
}
globalCall: {
  ScriptFunction* function = GetGlobalFunction(op->a);
  if (!function) goto bail;
  int arguments = function->GetArgumentWords(), results = function->GetResultWords();
  if (top - base < arguments || end - top < results - arguments || results >= kMaxCallBlockWords) goto bail;
  Word* first = top - arguments;
  if (ForgedText(first, function->GetArgumentCount(), [&](int i) { return function->GetArgumentType(i); }) >= 0)
    goto bail;
  Word block[kMaxCallBlockWords];
  block[0] = 0;
  CopyDown(block + 1, first, arguments);
  for (int i = 1 + arguments; i < results; ++i) block[i] = 0;
  top = first;
  task.data.top = top;
  task.pc = op->next;
  depthAtCall = calls.GetDepth();
  if (!held) held = programForm;
  function->Call(nullptr, block);
  if (results == 1 && function->GetResultType() == VT_STRING) block[0] = PoolTextWord(block[0]);
  run.result = FinishNativeCall(task, block, results);
  goto afterNative;
}
afterNative:
  // The native may have ended the run, stopped the task, replaced the code or
  // moved the task elsewhere: then the caller takes over from here.
  if (run.result != STEP_CONTINUE || task.abandoned || task.running != running || task.pc != op->next ||
      running->GetProgram() != program || program->PeekExecForm() != form ||
      calls.GetDepth() != depthAtCall) {
    run.finished = true;
    run.count = int(limit - left - op->rest);
    return;
  }
  // A node woken by its own native moves the frames above its sleep up.
  top = task.data.top;
  frameBase = calls.GetDepth() ? calls.Top().dataBase : 0;
  variables = running->GetVariables();
  variableCount = running->GetVariableCount();
  ENTER_NEXT();
fall:
  ENTER_NEXT();

// The report of a zero divisor shows the operator's position. code is the
// operation's intrinsic code, run its operation on words (script_ops or, for
// a family's shared handler, the switch over the op's operation).
#define KAVEL_AT_OPERATOR(code) \
  if (IntrinsicMayReport(code)) task.pc = op->c
// The local at frame offset a and the constant operated on above the top;
// the result in top[0].
#define KAVEL_LOCAL_WITH_CONSTANT(code, run)                 \
  int64_t first = frameBase + op->a;                         \
  if (uint64(first) >= uint64(top - base)) goto bail;        \
  KAVEL_AT_OPERATOR(code);                                   \
  top[0] = base[first];                                      \
  top[1] = op->k;                                            \
  run(top + 2)
// The local or variable whose offset or address lies depth words down.
#define KAVEL_LOCAL_SLOT(depth)                                          \
  int64_t first = frameBase + WordToInt(top[-(depth)]);                  \
  if (uint64(first) >= uint64(top - (depth) - base)) goto bail;          \
  Word* slot = base + first
#define KAVEL_VARIABLE_SLOT(depth)                                       \
  int32 address = WordToInt(top[-(depth)]);                              \
  if (address < 0 || address + int64_t(1) > variableCount) goto bail;    \
  Word* slot = variables + address
#define KAVEL_JUMP_ON(word)                                      \
  if (((word) != 0) == (op->b != 0)) ENTER(ops + op->target);    \
  ENTER_NEXT()
// The local at frame offset a plus the operation of the local at b with the
// constant, into the local at a; sum is the int or float addition.
#define KAVEL_ADD_OPERATION(code, run, sum)                                                       \
  int64_t first = frameBase + op->a, second = frameBase + op->b;                                  \
  if (uint64(first) >= uint64(top - base) || uint64(second) >= uint64(top - base)) goto bail;      \
  KAVEL_AT_OPERATOR(code);                                                                        \
  top[0] = base[first];                                                                           \
  top[1] = base[second];                                                                          \
  top[2] = op->k;                                                                                 \
  run(top + 3);                                                                                   \
  script_ops::sum(top + 2);                                                                       \
  base[first] = top[0];                                                                           \
  NEXT()
#define KAVEL_STORE_RESULT \
  *slot = top[-1];         \
  top -= 2;                \
  NEXT()

// The families every operation can fuse into: alone, and with a one-word
// local as its last operand.
#define KAVEL_ANY_OPERATION_HANDLERS(name, code, run)                                             \
  OP_##name : {                                                                                   \
    KAVEL_AT_OPERATOR(code);                                                                      \
    top = run(top);                                                                               \
    NEXT();                                                                                       \
  }                                                                                               \
  OPL_##name : {                                                                                  \
    int64_t first = frameBase + op->a;                                                            \
    if (uint64(first) >= uint64(top - base)) goto bail;                                           \
    KAVEL_AT_OPERATOR(code);                                                                      \
    *top = base[first];                                                                           \
    top = run(top + 1);                                                                           \
    NEXT();                                                                                       \
  }
// The families of one-word results (the jump on it) and of binary
// operations on one-word values.
#define KAVEL_SCALAR_HANDLERS(name, code, run)          \
  KAVEL_ANY_OPERATION_HANDLERS(name, code, run)         \
  OPK_##name : {                                       \
    KAVEL_AT_OPERATOR(code);                           \
    *top = op->k;                                      \
    top = run(top + 1);                                \
    NEXT();                                            \
  }                                                    \
  OPJ_##name : {                                       \
    KAVEL_AT_OPERATOR(code);                           \
    top = run(top);                                    \
    KAVEL_JUMP_ON(*--top);                             \
  }                                                    \
  OPKJ_##name : {                                      \
    KAVEL_AT_OPERATOR(code);                           \
    *top = op->k;                                      \
    top = run(top + 1);                                \
    KAVEL_JUMP_ON(*--top);                             \
  }                                                    \
  SETK_##name : {                                      \
    KAVEL_LOCAL_WITH_CONSTANT(code, run);              \
    base[first] = top[0];                              \
    NEXT();                                            \
  }                                                    \
  SETKJ_##name : {                                     \
    KAVEL_LOCAL_WITH_CONSTANT(code, run);              \
    base[first] = top[0];                              \
    ENTER(ops + op->target);                           \
  }                                                    \
  LOPK_##name : {                                      \
    KAVEL_LOCAL_WITH_CONSTANT(code, run);              \
    ++top;                                             \
    NEXT();                                            \
  }                                                    \
  LOPKJ_##name : {                                     \
    KAVEL_LOCAL_WITH_CONSTANT(code, run);              \
    KAVEL_JUMP_ON(top[0]);                             \
  }                                                    \
  OPS_##name : {                                       \
    KAVEL_LOCAL_SLOT(3);                               \
    KAVEL_AT_OPERATOR(code);                           \
    top = run(top);                                    \
    KAVEL_STORE_RESULT;                                \
  }                                                    \
  OPV_##name : {                                       \
    KAVEL_VARIABLE_SLOT(3);                            \
    KAVEL_AT_OPERATOR(code);                           \
    top = run(top);                                    \
    KAVEL_STORE_RESULT;                                \
  }                                                    \
  OPKS_##name : {                                      \
    KAVEL_LOCAL_SLOT(2);                               \
    KAVEL_AT_OPERATOR(code);                           \
    *top = op->k;                                      \
    top = run(top + 1);                                \
    KAVEL_STORE_RESULT;                                \
  }                                                    \
  OPKV_##name : {                                      \
    KAVEL_VARIABLE_SLOT(2);                            \
    KAVEL_AT_OPERATOR(code);                           \
    *top = op->k;                                      \
    top = run(top + 1);                                \
    KAVEL_STORE_RESULT;                                \
  }                                                    \
  ADDI_##name : {                                                                                 \
    KAVEL_ADD_OPERATION(code, run, IntAdd);                                                       \
  }                                                                                               \
  ADDF_##name : {                                                                                 \
    KAVEL_ADD_OPERATION(code, run, FloatAdd);                                                     \
  }                                                                                               \
  SETL_##name : {                                                                                 \
    int64_t first = frameBase + op->a, second = frameBase + op->b;                                \
    if (uint64(first) >= uint64(top - base) || uint64(second) >= uint64(top - base)) goto bail;      \
    KAVEL_AT_OPERATOR(code);                                                                      \
    top[0] = base[first];                                                                         \
    top[1] = base[second];                                                                        \
    run(top + 2);                                                                                 \
    base[first] = top[0];                                                                         \
    NEXT();                                                                                       \
  }

  // Each family's shared handler, for the operations without their own. (A
  // macro, not a lambda: a lambda holding op would keep op out of a register.)
#define KAVEL_RUN_OPERATION(at) RunOperation(op->function->intrinsic, at)
  KAVEL_SCALAR_HANDLERS(GENERIC, op->function->intrinsic, KAVEL_RUN_OPERATION)
#undef KAVEL_RUN_OPERATION
#define KAVEL_SPECIALISED_SCALAR(code, operation) \
  KAVEL_SCALAR_HANDLERS(code, INTRINSIC_##code, script_ops::operation)
  KAVEL_SPECIALISED_SCALARS(KAVEL_SPECIALISED_SCALAR)
#undef KAVEL_SPECIALISED_SCALAR
#define KAVEL_SPECIALISED_VECTOR(code, operation) \
  KAVEL_ANY_OPERATION_HANDLERS(code, INTRINSIC_##code, script_ops::operation)
  KAVEL_SPECIALISED_VECTORS(KAVEL_SPECIALISED_VECTOR)
#undef KAVEL_SPECIALISED_VECTOR
#undef KAVEL_ANY_OPERATION_HANDLERS
#undef KAVEL_SCALAR_HANDLERS
#undef KAVEL_AT_OPERATOR
#undef KAVEL_LOCAL_WITH_CONSTANT
#undef KAVEL_LOCAL_SLOT
#undef KAVEL_VARIABLE_SLOT
#undef KAVEL_JUMP_ON
#undef KAVEL_STORE_RESULT
#undef KAVEL_ADD_OPERATION

slow:
bail:
  // The op did not run: the count stops before it.
  leavePc = op->pc;
  run.count = int(limit - left - op->rest);
  task.pc = leavePc;
  task.data.top = top;
  return;
leave:
  // The block was not entered: the count is that of the blocks before it.
  leavePc = op->pc;
leaveAt:
  run.count = int(limit - left);
  task.pc = leavePc;
  task.data.top = top;
  return;

#undef KAVEL_FAMILY_FIRST
#undef DISPATCH
#undef NEXT
#undef ENTER
#undef ENTER_NEXT
#undef ENTER_PC
}

}  // namespace script_vm
