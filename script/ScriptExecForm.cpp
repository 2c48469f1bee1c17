#include "script/ScriptExecForm.h"

#include <algorithm>
#include <utility>

#include "core/ValueType.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptProgram.h"
#include "script/ScriptType.h"

namespace {

// What an instruction (or a run of them) asks of the data stack: words below
// the top before it, the highest the top rises above its start, and where
// the top ends relative to its start.
struct StackEffect {
  int64_t need = 0, peak = 0, delta = 0;

  // This run followed by next.
  StackEffect Then(const StackEffect& next) const {
    return {std::max(need, next.need - delta), std::max(peak, delta + next.peak), delta + next.delta};
  }
};

// The value type function behind a function word when it runs as an
// operation on words; null for any other.
const ScriptTypeFunction* IntrinsicFunction(int32 word) {
  ScriptType* owner = GetScriptType(word >> 16);
  const ScriptTypeFunction* function = owner ? owner->GetFunction(word & 0xFFFF) : nullptr;
  if (!function || !function->native || function->intrinsic == INTRINSIC_NONE) return nullptr;
  return function;
}

// The op kind of a family for the function's operation.
uint16 Kind(ScriptExecKind first, const ScriptTypeFunction* function) {
  return uint16(int(first) + int(function->intrinsic));
}

bool InFamily(int kind, ScriptExecKind first) { return kind >= int(first) && kind < int(first) + int(INTRINSIC_COUNT); }

// Ops that go to another op: they end their block.
bool Jumps(int kind) {
  return kind == EXEC_JUMP || kind == EXEC_JUMPIF || kind == EXEC_JUMPIFNOT || kind == EXEC_LOCAL_CALL ||
         InFamily(kind, EXEC_OPJ_FIRST) || InFamily(kind, EXEC_OPKJ_FIRST) || InFamily(kind, EXEC_LOPKJ_FIRST) ||
         InFamily(kind, EXEC_SETKJ_FIRST);
}

bool IsBinaryIntrinsic(const ScriptTypeFunction* function) {
  return function && function->operandWords == 2 && function->resultWords == 1;
}

// The float operations a two-operation float statement fuses.
bool IsFloatArithmetic(const ScriptTypeFunction* function) {
  return function && (function->intrinsic == INTRINSIC_FLOAT_ADD || function->intrinsic == INTRINSIC_FLOAT_SUBTRACT ||
                      function->intrinsic == INTRINSIC_FLOAT_MULTIPLY);
}

// The int operations a stored statement of two constant operations fuses.
bool IsIntArithmetic(const ScriptTypeFunction* function) {
  return function && (function->intrinsic == INTRINSIC_INT_ADD || function->intrinsic == INTRINSIC_INT_SUBTRACT ||
                      function->intrinsic == INTRINSIC_INT_MULTIPLY);
}

class Translator {
 public:
  Translator(const ScriptProgram& p, ScriptExecForm& f)
      : program(p), form(f), code(p.GetCode()), size(p.GetCodeSize()) {}

  void Run();

 private:
  int32 Word1(int pc) const { return code[pc + 1]; }
  // The instruction start at position i of the walk when it continues a
  // fused run: inside the code and not a jump or call target.
  bool Continues(size_t i) const { return i < starts.size() && !target[size_t(starts[i])]; }
  bool Is(size_t i, int32 opcode) const { return Continues(i) && code[starts[i]] == opcode; }
  bool IsWithOperand(size_t i, int32 opcode, int32 operand) const {
    return Is(i, opcode) && Word1(starts[i]) == operand;
  }
  // The start of a statement on the local whose offset the instruction at i
  // pushes: the offset duplicated (or pushed twice), then the local's read.
  bool StartsLocalStatement(size_t i) const {
    int32 offset = Word1(starts[i]);
    return (IsWithOperand(i + 1, CMD_DUPLICATE, 1) || IsWithOperand(i + 1, CMD_PUSH_CONST_INT, offset)) &&
           Is(i + 2, CMD_LOOKUP_PARAM);
  }
  // "(local op k1) op k2" stored through the offset or address below it, both
  // operations int or both float (+, - or *): local's offset, read, constant,
  // operator, constant, operator, store.
  bool StoresTwoConstantOperations(size_t i) const {
    if (!Is(i, CMD_PUSH_CONST_INT) || !IsWithOperand(i + 1, CMD_LOOKUP_PARAM, 1) ||
        !(IsWithOperand(i + 6, CMD_ASSIGN_PARAM, 1) || IsWithOperand(i + 6, CMD_ASSIGN_VAR, 1)))
      return false;
    const ScriptTypeFunction* inner = BinaryAt(i + 3);
    const ScriptTypeFunction* outer = BinaryAt(i + 5);
    if (IsIntArithmetic(inner) && IsIntArithmetic(outer)) return Is(i + 2, CMD_PUSH_CONST_INT) && Is(i + 4, CMD_PUSH_CONST_INT);
    if (IsFloatArithmetic(inner) && IsFloatArithmetic(outer))
      return Is(i + 2, CMD_PUSH_CONST_FLOAT) && Is(i + 4, CMD_PUSH_CONST_FLOAT);
    return false;
  }
  bool IsConstant(size_t i) const { return Is(i, CMD_PUSH_CONST_INT) || Is(i, CMD_PUSH_CONST_FLOAT); }
  Word ConstantWord(size_t i) const {
    int pc = starts[i];
    return code[pc] == CMD_PUSH_CONST_INT ? IntToWord(Word1(pc)) : Word(uint32(Word1(pc)));
  }
  const ScriptTypeFunction* BinaryAt(size_t i) const {
    if (!Is(i, CMD_FUNCLIB_CALL)) return nullptr;
    const ScriptTypeFunction* function = IntrinsicFunction(Word1(starts[i]));
    return IsBinaryIntrinsic(function) ? function : nullptr;
  }

  // Emits the op for the instructions from position i on; returns how many
  // instructions it took.
  size_t Emit(size_t i);
  size_t EmitSingle(size_t i, ScriptExecOp& op, bool& endsBlock);
  // Whether the instruction runs here; its stack effect when it does.
  bool Effect(int pc, StackEffect& effect) const;
  void ResolveTargets();
  void ComputeBlocks();

  const ScriptProgram& program;
  ScriptExecForm& form;
  const int32* code;
  int size;
  std::vector<int> starts;
  std::vector<char> target;  // jump and call targets by code word index
  std::vector<char> endsBlock;
  std::vector<int> weights;
  std::vector<StackEffect> effects;
};

void Translator::Run() {
  form.opAt.assign(size_t(size), -1);
  target.assign(size_t(size) + 1, 0);
  for (int pc = 0; pc < size;) {
    int length = GetInstructionLength(code, size, pc);
    if (length == 0) break;
    starts.push_back(pc);
    int32 opcode = code[pc];
    int64_t to = -1;
    if (opcode == CMD_JUMP || opcode == CMD_JUMPIF || opcode == CMD_JUMPIFNOT) to = int64_t(pc) + 2 + Word1(pc);
    if (opcode == CMD_LOCAL_CALL) to = Word1(pc);
    if (to >= 0 && to < size) target[size_t(to)] = 1;
    pc += length;
  }
  for (size_t i = 0; i < starts.size();) i += Emit(i);
  ResolveTargets();
  ComputeBlocks();
  // The last op's successor: at no code word, so nothing runs on into it.
  ScriptExecOp sentinel;
  sentinel.pc = sentinel.next = -1;
  form.ops.push_back(sentinel);
}

size_t Translator::Emit(size_t i) {
  ScriptExecOp op;
  op.pc = starts[i];
  size_t taken = 1;
  bool ends = false;
  int pc = op.pc;
  int32 opcode = code[pc];
  const ScriptTypeFunction* function = nullptr;
  bool fused = false;
  // A local's sum with another local's operation with a constant: offset,
  // duplicate, read, offset, read, constant, operator, add, store.
  const ScriptTypeFunction* sum = nullptr;
  if (opcode == CMD_PUSH_CONST_INT &&
      (IsWithOperand(i + 1, CMD_DUPLICATE, 1) || IsWithOperand(i + 1, CMD_PUSH_CONST_INT, Word1(pc))) &&
      IsWithOperand(i + 2, CMD_LOOKUP_PARAM, 1) && Is(i + 3, CMD_PUSH_CONST_INT) &&
      IsWithOperand(i + 4, CMD_LOOKUP_PARAM, 1) && IsConstant(i + 5) && (function = BinaryAt(i + 6)) &&
      (sum = BinaryAt(i + 7)) && (sum->intrinsic == INTRINSIC_INT_ADD || sum->intrinsic == INTRINSIC_FLOAT_ADD) &&
      IsWithOperand(i + 8, CMD_ASSIGN_PARAM, 1)) {
    fused = true;
    op.kind = Kind(sum->intrinsic == INTRINSIC_INT_ADD ? EXEC_ADDI_FIRST : EXEC_ADDF_FIRST, function);
    op.a = Word1(pc);
    op.b = Word1(starts[i + 3]);
    op.k = ConstantWord(i + 5);
    op.c = starts[i + 6] + 2;
    taken = 9;
    if (function->intrinsic == INTRINSIC_INT_REMAINDER && sum->intrinsic == INTRINSIC_INT_ADD && WordToInt(op.k) > 0) {
      op.kind = EXEC_ADD_REMAINDER_BY;
      op.c = WordToInt(op.k);
      op.k = Word(~uint64(0) / uint64(op.c) + 1);
    }
  }
  if (!fused) function = nullptr;
  // A float local's statement of two operations, as general float code has
  // them ("x = x * 0.99 + 1.0", "y = y * 0.5 + x"): offset, duplicate, read,
  // constant, operator, then a constant or a local's read, operator, store.
  const ScriptTypeFunction* second = nullptr;
  if (!fused && opcode == CMD_PUSH_CONST_INT &&
      (IsWithOperand(i + 1, CMD_DUPLICATE, 1) || IsWithOperand(i + 1, CMD_PUSH_CONST_INT, Word1(pc))) &&
      IsWithOperand(i + 2, CMD_LOOKUP_PARAM, 1) && Is(i + 3, CMD_PUSH_CONST_FLOAT) &&
      IsFloatArithmetic(function = BinaryAt(i + 4))) {
    if (Is(i + 5, CMD_PUSH_CONST_FLOAT) && IsFloatArithmetic(second = BinaryAt(i + 6)) &&
        IsWithOperand(i + 7, CMD_ASSIGN_PARAM, 1)) {
      op.kind = EXEC_SET_FLOAT_CONSTANTS;
      op.k = Word(uint32(Word1(starts[i + 3]))) | Word(uint32(Word1(starts[i + 5]))) << 32;
      taken = 8;
    } else if (Is(i + 5, CMD_PUSH_CONST_INT) && IsWithOperand(i + 6, CMD_LOOKUP_PARAM, 1) &&
               IsFloatArithmetic(second = BinaryAt(i + 7)) && IsWithOperand(i + 8, CMD_ASSIGN_PARAM, 1)) {
      op.kind = EXEC_SET_FLOAT_LOCAL;
      op.k = Word(uint32(Word1(starts[i + 3])));
      op.b = Word1(starts[i + 5]);
      taken = 9;
    }
    if (taken > 1) {
      fused = true;
      op.a = Word1(pc);
      op.c = int32(function->intrinsic) | int32(second->intrinsic) << 8;
    }
  }
  if (!fused) function = nullptr;
  // A local's statement with an operation of two other locals: offset,
  // duplicate, read, read, read, inner operator, outer operator, store.
  if (!fused && opcode == CMD_PUSH_CONST_INT && StartsLocalStatement(i) && Is(i + 3, CMD_PUSH_CONST_INT) &&
      Is(i + 4, CMD_LOOKUP_PARAM) && Is(i + 5, CMD_PUSH_CONST_INT) && Is(i + 6, CMD_LOOKUP_PARAM) &&
      Is(i + 9, CMD_ASSIGN_PARAM) && Is(i + 7, CMD_FUNCLIB_CALL) && Is(i + 8, CMD_FUNCLIB_CALL)) {
    int32 words = Word1(starts[i + 2]), left = Word1(starts[i + 4]), right = Word1(starts[i + 6]);
    const ScriptTypeFunction* inner = IntrinsicFunction(Word1(starts[i + 7]));
    const ScriptTypeFunction* outer = IntrinsicFunction(Word1(starts[i + 8]));
    if (inner && outer && words >= 1 && words <= 4 && left >= 1 && left <= 4 && right >= 1 && right <= 4 &&
        inner->operandWords == left + right && outer->operandWords == words + inner->resultWords &&
        outer->resultWords == words && Word1(starts[i + 9]) == words && !IntrinsicMayReport(inner->intrinsic) &&
        !IntrinsicMayReport(outer->intrinsic)) {
      fused = true;
      op.kind = EXEC_SET_LOCAL_OF_LOCALS;
      if (IsFloatArithmetic(inner) && IsFloatArithmetic(outer)) op.kind = EXEC_SET_FLOAT_OF_LOCALS;
      if (IsIntArithmetic(inner) && IsIntArithmetic(outer)) op.kind = EXEC_SET_INT_OF_LOCALS;
      if (inner->intrinsic == INTRINSIC_FLOAT3_SCALE &&
          (outer->intrinsic == INTRINSIC_FLOAT3_ADD || outer->intrinsic == INTRINSIC_FLOAT3_SUBTRACT))
        op.kind = EXEC_SET_FLOAT3_OF_LOCALS;
      op.a = Word1(pc);
      op.b = Word1(starts[i + 3]);
      op.c = Word1(starts[i + 5]);
      // "float * float3" scales as "float3 * float" does: the same op with
      // its operands' locals the other way round.
      if (inner->intrinsic == INTRINSIC_FLOAT_SCALE_FLOAT3 &&
          (outer->intrinsic == INTRINSIC_FLOAT3_ADD || outer->intrinsic == INTRINSIC_FLOAT3_SUBTRACT)) {
        op.kind = EXEC_SET_FLOAT3_OF_LOCALS;
        std::swap(op.b, op.c);
      }
      op.k = Word(uint64(words) | uint64(left) << 16 | uint64(right) << 32);
      op.target = int32(inner->intrinsic) | int32(outer->intrinsic) << 16;
      taken = 10;
    }
  }
  // A one-word local's operation with an element of a variable array indexed
  // by a local: offset, duplicate, read, the array's address, the index
  // local's offset and read, its check, the element's address and read,
  // operator, store.
  if (!fused && opcode == CMD_PUSH_CONST_INT && StartsLocalStatement(i) && IsWithOperand(i + 2, CMD_LOOKUP_PARAM, 1) &&
      Is(i + 3, CMD_PUSH_CONST_INT) && Is(i + 4, CMD_PUSH_CONST_INT) && IsWithOperand(i + 5, CMD_LOOKUP_PARAM, 1) &&
      IsWithOperand(i + 6, CMD_DUPLICATE, 1) && Is(i + 7, CMD_ARRAY_LOOKUP) && code[starts[i + 7] + 2] == 0 &&
      IsWithOperand(i + 8, CMD_ARRAY_INDEX, 1) && IsWithOperand(i + 9, CMD_LOOKUP_VAR, 1) &&
      IsWithOperand(i + 11, CMD_ASSIGN_PARAM, 1) && (function = BinaryAt(i + 10)) &&
      !IntrinsicMayReport(function->intrinsic)) {
    fused = true;
    op.kind = EXEC_SET_LOCAL_OF_ELEMENT;
    op.a = Word1(pc);
    op.b = Word1(starts[i + 4]);
    op.k = Word(uint32(Word1(starts[i + 3]))) | Word(uint32(Word1(starts[i + 7]))) << 32;
    op.target = int32(function->intrinsic);
    taken = 12;
  }
  if (!fused) function = nullptr;
  // A local's compound assignment: offset, duplicate, read, operand, operator, store.
  // (The offset is duplicated, or pushed twice.)
  if (!fused && opcode == CMD_PUSH_CONST_INT &&
      (IsWithOperand(i + 1, CMD_DUPLICATE, 1) || IsWithOperand(i + 1, CMD_PUSH_CONST_INT, Word1(pc))) &&
      IsWithOperand(i + 2, CMD_LOOKUP_PARAM, 1)) {
    if (IsConstant(i + 3) && (function = BinaryAt(i + 4)) && IsWithOperand(i + 5, CMD_ASSIGN_PARAM, 1)) {
      op.kind = Kind(EXEC_SETK_FIRST, function);
      op.k = ConstantWord(i + 3);
      taken = 6;
      if (Is(i + 6, CMD_JUMP)) {
        op.kind = Kind(EXEC_SETKJ_FIRST, function);
        op.target = starts[i + 6] + 2 + Word1(starts[i + 6]);
        taken = 7;
      }
    } else if (Is(i + 3, CMD_PUSH_CONST_INT) && IsWithOperand(i + 4, CMD_LOOKUP_PARAM, 1) &&
               (function = BinaryAt(i + 5)) && IsWithOperand(i + 6, CMD_ASSIGN_PARAM, 1)) {
      op.kind = Kind(EXEC_SETL_FIRST, function);
      op.b = Word1(starts[i + 3]);
      taken = 7;
    }
    if (taken > 1) {
      fused = true;
      op.a = Word1(pc);
      // The word after the operator (the store follows it).
      op.c = starts[i + (InFamily(op.kind, EXEC_SETKJ_FIRST) ? 5 : taken - 1)];
    }
  }
  if (!fused) function = nullptr;
  if (!fused && StoresTwoConstantOperations(i)) {
    fused = true;
    const ScriptTypeFunction* inner = BinaryAt(i + 3);
    const ScriptTypeFunction* outer = BinaryAt(i + 5);
    op.kind = EXEC_STORE_FLOAT_OPERATIONS;
    op.a = Word1(pc);
    op.b = code[starts[i + 6]] == CMD_ASSIGN_VAR;
    op.c = int32(inner->intrinsic) | int32(outer->intrinsic) << 8;
    auto k1 = uint32(Word1(starts[i + 2])), k2 = uint32(Word1(starts[i + 4]));
    op.k = Word(k1) | Word(k2) << 32;
    if (IsIntArithmetic(inner)) {
      // Wrapping int +, - and * are a ring's: any two of them on a are
      // a * multiplier + addend, exactly.
      uint32 multiplier = inner->intrinsic == INTRINSIC_INT_MULTIPLY ? k1 : 1u;
      uint32 addend = inner->intrinsic == INTRINSIC_INT_ADD        ? k1
                      : inner->intrinsic == INTRINSIC_INT_SUBTRACT ? 0u - k1
                                                                   : 0u;
      if (outer->intrinsic == INTRINSIC_INT_MULTIPLY) {
        multiplier *= k2;
        addend *= k2;
      } else {
        addend += outer->intrinsic == INTRINSIC_INT_ADD ? k2 : 0u - k2;
      }
      op.kind = EXEC_STORE_INT_OPERATIONS;
      op.k = Word(multiplier) | Word(addend) << 32;
    }
    taken = 7;
  }
  // A local as the left operand of an operator with a constant, then maybe
  // the jump on the result.
  if (!fused && opcode == CMD_PUSH_CONST_INT && IsWithOperand(i + 1, CMD_LOOKUP_PARAM, 1) && IsConstant(i + 2) &&
      (function = BinaryAt(i + 3))) {
    fused = true;
    op.a = Word1(pc);
    op.k = ConstantWord(i + 2);
    op.c = starts[i + 3] + 2;
    if (Is(i + 4, CMD_JUMPIF) || Is(i + 4, CMD_JUMPIFNOT)) {
      op.kind = Kind(EXEC_LOPKJ_FIRST, function);
      op.b = code[starts[i + 4]] == CMD_JUMPIF;
      op.target = starts[i + 4] + 2 + Word1(starts[i + 4]);
      taken = 5;
    } else {
      op.kind = Kind(EXEC_LOPK_FIRST, function);
      taken = 4;
    }
  }
  if (!fused) function = nullptr;
  // An index checked against the array's length, then maybe the read.
  if (!fused && opcode == CMD_DUPLICATE && Word1(pc) == 1 && Is(i + 1, CMD_ARRAY_LOOKUP) &&
      code[starts[i + 1] + 2] == 0 && Is(i + 2, CMD_ARRAY_INDEX)) {
    fused = true;
    op.kind = EXEC_CHECKED_INDEX;
    op.a = Word1(starts[i + 1]);
    op.b = Word1(starts[i + 2]);
    taken = 3;
    if (Is(i + 3, CMD_LOOKUP_VAR) && Word1(starts[i + 3]) >= 1) {
      op.c = Word1(starts[i + 3]);
      taken = 4;
    }
  }
  // The same with a constant address and a local as the index.
  if (!fused && opcode == CMD_PUSH_CONST_INT && Is(i + 1, CMD_PUSH_CONST_INT) &&
      IsWithOperand(i + 2, CMD_LOOKUP_PARAM, 1) && IsWithOperand(i + 3, CMD_DUPLICATE, 1) &&
      Is(i + 4, CMD_ARRAY_LOOKUP) && code[starts[i + 4] + 2] == 0 && Is(i + 5, CMD_ARRAY_INDEX)) {
    fused = true;
    op.kind = EXEC_LOCAL_INDEX;
    op.a = Word1(starts[i + 1]);
    op.b = Word1(starts[i + 5]);
    op.k = Word(uint32(Word1(pc))) | Word(uint32(Word1(starts[i + 4]))) << 32;
    taken = 6;
    if (Is(i + 6, CMD_LOOKUP_VAR) && Word1(starts[i + 6]) >= 1) {
      op.c = Word1(starts[i + 6]);
      taken = 7;
    }
  }
  // A constant (often the offset a store will use) and a local's read.
  if (!fused && (opcode == CMD_PUSH_CONST_INT || opcode == CMD_PUSH_CONST_FLOAT) && Is(i + 1, CMD_PUSH_CONST_INT) &&
      Is(i + 2, CMD_LOOKUP_PARAM) && Word1(starts[i + 2]) >= 1 && !BinaryAt(i + 4) &&
      !StoresTwoConstantOperations(i + 1)) {
    fused = true;
    op.k = ConstantWord(i);
    op.a = Word1(starts[i + 1]);
    op.b = Word1(starts[i + 2]);
    op.kind = op.b == 1 ? EXEC_PUSH_LOAD_LOCAL1 : EXEC_PUSH_LOAD_LOCAL;
    taken = 3;
  }
  // A one-word local as the last operand of an operation, unless the
  // operation would rather fuse with the jump or store after it.
  if (!fused && opcode == CMD_PUSH_CONST_INT && IsWithOperand(i + 1, CMD_LOOKUP_PARAM, 1) &&
      Is(i + 2, CMD_FUNCLIB_CALL) && (function = IntrinsicFunction(Word1(starts[i + 2]))) &&
      function->operandWords >= 1 && !Is(i + 3, CMD_JUMPIF) && !Is(i + 3, CMD_JUMPIFNOT) &&
      !Is(i + 3, CMD_ASSIGN_PARAM) && !Is(i + 3, CMD_ASSIGN_VAR)) {
    fused = true;
    op.kind = Kind(EXEC_OPL_FIRST, function);
    op.a = Word1(pc);
    op.c = starts[i + 2] + 2;
    taken = 3;
  }
  if (!fused) function = nullptr;
  if (!fused && opcode == CMD_PUSH_CONST_INT && Is(i + 1, CMD_LOOKUP_PARAM) && Word1(starts[i + 1]) >= 0) {
    op.a = Word1(pc);
    op.b = Word1(starts[i + 1]);
    op.kind = op.b == 1 ? EXEC_LOAD_LOCAL1 : EXEC_LOAD_LOCAL;
    taken = 2;
    fused = true;
  }
  if (!fused && opcode == CMD_PUSH_CONST_INT && Is(i + 1, CMD_LOOKUP_VAR) && Word1(pc) >= 0 &&
      Word1(starts[i + 1]) >= 0) {
    op.kind = EXEC_LOAD_VAR;
    op.a = Word1(pc);
    op.b = Word1(starts[i + 1]);
    taken = 2;
    fused = true;
  }
  // A constant right operand, then maybe the jump on the result.
  if (!fused && (opcode == CMD_PUSH_CONST_INT || opcode == CMD_PUSH_CONST_FLOAT) && (function = BinaryAt(i + 1))) {
    fused = true;
    op.k = ConstantWord(i);
    op.c = starts[i + 1] + 2;
    if (Is(i + 2, CMD_JUMPIF) || Is(i + 2, CMD_JUMPIFNOT)) {
      op.kind = Kind(EXEC_OPKJ_FIRST, function);
      op.b = code[starts[i + 2]] == CMD_JUMPIF;
      op.target = starts[i + 2] + 2 + Word1(starts[i + 2]);  // a code index until resolved
      taken = 3;
    } else if (IsWithOperand(i + 2, CMD_ASSIGN_PARAM, 1) || IsWithOperand(i + 2, CMD_ASSIGN_VAR, 1)) {
      op.kind = Kind(code[starts[i + 2]] == CMD_ASSIGN_PARAM ? EXEC_OPKS_FIRST : EXEC_OPKV_FIRST, function);
      taken = 3;
    } else {
      op.kind = Kind(EXEC_OPK_FIRST, function);
      taken = 2;
    }
  }
  if (!fused && opcode == CMD_FUNCLIB_CALL && (function = IntrinsicFunction(Word1(pc)))) {
    fused = true;
    op.c = pc + 2;
    if (function->resultWords == 1 && (Is(i + 1, CMD_JUMPIF) || Is(i + 1, CMD_JUMPIFNOT))) {
      op.kind = Kind(EXEC_OPJ_FIRST, function);
      op.b = code[starts[i + 1]] == CMD_JUMPIF;
      op.target = starts[i + 1] + 2 + Word1(starts[i + 1]);
      taken = 2;
    } else if (IsBinaryIntrinsic(function) &&
               (IsWithOperand(i + 1, CMD_ASSIGN_PARAM, 1) || IsWithOperand(i + 1, CMD_ASSIGN_VAR, 1))) {
      op.kind = Kind(code[starts[i + 1]] == CMD_ASSIGN_PARAM ? EXEC_OPS_FIRST : EXEC_OPV_FIRST, function);
      taken = 2;
    } else if (function->resultWords >= 1 && IsWithOperand(i + 1, CMD_ASSIGN_PARAM, function->resultWords)) {
      // A vector's operation stored into a local.
      op.kind = EXEC_OP_STORE_LOCAL;
      op.a = function->operandWords;
      op.b = function->resultWords;
      taken = 2;
    } else {
      op.kind = Kind(EXEC_OP_FIRST, function);
    }
  }
  if (!fused) {
    function = nullptr;
    taken = EmitSingle(i, op, ends);
  }
  // An int remainder by a positive constant needs no division.
  if (function && function->intrinsic == INTRINSIC_INT_REMAINDER && WordToInt(op.k) > 0 &&
      (op.kind == Kind(EXEC_OPK_FIRST, function) || op.kind == Kind(EXEC_LOPK_FIRST, function))) {
    op.b = WordToInt(op.k);
    op.k = Word(~uint64(0) / uint64(op.b) + 1);
    op.kind = op.kind == Kind(EXEC_OPK_FIRST, function) ? EXEC_REMAINDER_BY : EXEC_LOCAL_REMAINDER_BY;
  }
  if (Jumps(op.kind)) ends = true;
  op.function = function ? function : op.function;
  op.next = i + taken < starts.size() ? starts[i + taken] : starts[i + taken - 1] +
                                                                GetInstructionLength(code, size, starts[i + taken - 1]);
  // The effect of the run is that of its instructions one after another.
  StackEffect effect;
  for (size_t n = 0; n < taken; ++n) {
    StackEffect one;
    if (!Effect(starts[i + n], one)) {
      op.kind = EXEC_SLOW;
      ends = true;
      break;
    }
    effect = effect.Then(one);
  }
  if (op.kind == EXEC_SLOW) {
    // A slow op is always one instruction, whatever was fused.
    taken = 1;
    op = ScriptExecOp{};
    op.pc = pc;
    op.next = i + 1 < starts.size() ? starts[i + 1] : pc + GetInstructionLength(code, size, pc);
    effect = StackEffect{};
    ends = true;
  }
  form.opAt[size_t(pc)] = int32(form.ops.size());
  form.ops.push_back(op);
  endsBlock.push_back(ends);
  weights.push_back(int(taken));
  effects.push_back(effect);
  // Running on into a jump target (or past the last instruction walked)
  // enters a new block through an op of its own.
  if (!ends && (i + taken >= starts.size() || target[size_t(starts[i + taken])])) {
    ScriptExecOp fall;
    fall.kind = EXEC_FALL;
    fall.pc = fall.next = op.next;
    form.ops.push_back(fall);
    endsBlock.push_back(true);
    weights.push_back(0);
    effects.push_back(StackEffect{});
  }
  return taken;
}

// One instruction as its own op. Control transfers and native calls end the
// block (what follows them is checked again); anything not run here is slow.
size_t Translator::EmitSingle(size_t i, ScriptExecOp& op, bool& ends) {
  // The ops that take their operand words as they stand: one goes to b, two
  // to a and b.
  static const struct {
    int32 opcode;
    ScriptExecKind kind;
    int operands;
  } kPlain[] = {
      {CMD_POP, EXEC_POP, 1},
      {CMD_DUPLICATE, EXEC_DUPLICATE, 1},
      {CMD_ARRAY_INDEX, EXEC_ARRAY_INDEX, 1},
      {CMD_LOOKUP_VAR, EXEC_LOOKUP_VAR, 1},
      {CMD_ASSIGN_VAR, EXEC_ASSIGN_VAR, 1},
      {CMD_LOOKUP_PARAM, EXEC_LOOKUP_PARAM, 1},
      {CMD_ASSIGN_PARAM, EXEC_ASSIGN_PARAM, 1},
      {CMD_CAST_INT_TO_FLOAT, EXEC_CAST, 2},
      {CMD_ARRAY_LOOKUP, EXEC_ARRAY_LOOKUP, 2},
      {CMD_RETURN, EXEC_RETURN, 2},
      {CMD_CLASS_CALL, EXEC_CLASS_CALL, 2},
      {CMD_PUSH_SELF, EXEC_PUSH_SELF, 0},
  };
  int pc = starts[i];
  int32 opcode = code[pc];
  for (const auto& plain : kPlain) {
    if (plain.opcode != opcode) continue;
    op.kind = plain.kind;
    if (plain.operands == 1) op.b = Word1(pc);
    if (plain.operands == 2) {
      op.a = Word1(pc);
      op.b = code[pc + 2];
    }
  }
  switch (opcode) {
    case CMD_PUSH_CONST_INT:
      op.kind = EXEC_PUSH;
      op.k = IntToWord(Word1(pc));
      break;
    case CMD_PUSH_CONST_FLOAT:
      op.kind = EXEC_PUSH;
      op.k = Word(uint32(Word1(pc)));
      break;
    case CMD_PUSH_CONST_STRING:
      if (const char* text = program.GetStringConstant(pc)) {
        op.kind = EXEC_PUSH;
        op.k = PointerToWord(text);
      }
      break;
    case CMD_FUNCLIB_CALL: {
      ScriptType* owner = GetScriptType(Word1(pc) >> 16);
      const ScriptTypeFunction* function = owner ? owner->GetFunction(Word1(pc) & 0xFFFF) : nullptr;
      if (!function || !function->native) break;
      op.kind = EXEC_TYPE_NATIVE;
      op.function = function;
      op.a = Word1(pc) >> 16;
      for (int n = 0; n <= function->signature.argumentCount; ++n)
        if ((n == 0 ? op.a : function->signature.argumentTypes[n - 1]) == VT_STRING) op.c = 1;
      ends = true;
      break;
    }
    case CMD_JUMP:
    case CMD_JUMPIF:
    case CMD_JUMPIFNOT:
      op.kind = opcode == CMD_JUMP ? EXEC_JUMP : opcode == CMD_JUMPIF ? EXEC_JUMPIF : EXEC_JUMPIFNOT;
      op.target = pc + 2 + Word1(pc);
      ends = true;
      break;
    case CMD_LOCAL_CALL:
      op.kind = EXEC_LOCAL_CALL;
      op.target = op.b = Word1(pc);
      ends = true;
      break;
    case CMD_RETURN:
      ends = true;
      break;
    case CMD_CLASS_CALL:
      op.c = int32(form.callSites.size());
      form.callSites.emplace_back();
      ends = true;
      break;
    case CMD_GLOBAL_CALL:
      op.kind = EXEC_GLOBAL_CALL;
      op.a = Word1(pc);
      ends = true;
      break;
    default:
      break;
  }
  if (op.kind == EXEC_SLOW) ends = true;
  return 1;
}

bool Translator::Effect(int pc, StackEffect& effect) const {
  int32 opcode = code[pc];
  int64_t n = GetOpcodeOperandCount(opcode) > 0 ? Word1(pc) : 0;
  switch (opcode) {
    case CMD_PUSH_CONST_INT:
    case CMD_PUSH_CONST_FLOAT:
    case CMD_PUSH_CONST_STRING:
    case CMD_PUSH_SELF:
      effect = {0, 1, 1};
      return true;
    case CMD_POP:
      effect = {n, 0, -n};
      return n >= 0;
    case CMD_DUPLICATE:
      effect = n < 1 ? StackEffect{} : StackEffect{n, n, n};
      return true;
    case CMD_CAST_INT_TO_FLOAT: {
      int64_t casts = code[pc + 2];
      effect = {n + casts, 0, 0};
      return n >= 0 && casts >= 0;
    }
    case CMD_ARRAY_INDEX:
      effect = {2, 0, -1};
      return true;
    case CMD_ARRAY_LOOKUP: {
      int64_t elements = code[pc + 2];
      if (n < 0 || elements < 0 || n * elements > (int64_t(1) << 30)) return false;
      effect = {n * elements + 1, 0, elements - n * elements - 1};
      return true;
    }
    case CMD_LOOKUP_VAR:
    case CMD_LOOKUP_PARAM:
      effect = {1, std::max<int64_t>(n - 1, 0), n - 1};
      return n >= 0;
    case CMD_ASSIGN_VAR:
    case CMD_ASSIGN_PARAM:
      effect = {1 + n, 0, -1 - n};
      return n >= 0;
    case CMD_FUNCLIB_CALL: {
      ScriptType* owner = GetScriptType(int32(n) >> 16);
      const ScriptTypeFunction* function = owner ? owner->GetFunction(int32(n) & 0xFFFF) : nullptr;
      if (!function || !function->native) return false;
      int64_t change = function->resultWords - function->operandWords;
      effect = {function->operandWords, std::max<int64_t>(change, 0), change};
      return true;
    }
    case CMD_JUMP:
    case CMD_LOCAL_CALL:
      effect = {};
      return true;
    case CMD_JUMPIF:
    case CMD_JUMPIFNOT:
      effect = {1, 0, -1};
      return true;
    case CMD_RETURN: {
      int64_t results = code[pc + 2];
      effect = {n + results, 0, -n};
      return n >= 0 && results >= 0;
    }
    // The call itself checks the room for its results, as the stack may
    // change under a native.
    case CMD_CLASS_CALL: {
      int64_t parameters = code[pc + 2];
      effect = {parameters + 1, 0, 0};
      return parameters >= 0;
    }
    case CMD_GLOBAL_CALL:
      effect = {};
      return true;
    default:
      return false;
  }
}

// Jump and call targets become op indexes; one that is not the start of an op
// leaves its op to run one instruction at a time.
void Translator::ResolveTargets() {
  for (size_t j = 0; j < form.ops.size(); ++j) {
    ScriptExecOp& op = form.ops[j];
    if (!Jumps(op.kind)) continue;
    int32 at = op.target >= 0 && op.target < size ? form.opAt[size_t(op.target)] : -1;
    if (at >= 0) {
      op.target = at;
      continue;
    }
    // The op runs its first instruction one at a time; the rest of a fused
    // run, without an op of its own, does too.
    int pc = op.pc;
    op = ScriptExecOp{};
    op.pc = pc;
    op.next = pc + GetInstructionLength(code, size, pc);
    weights[j] = 1;
    effects[j] = StackEffect{};
    endsBlock[j] = true;
  }
  // A for loop's int step and its test of an int local against a constant
  // run as one op, when the test is of the stepped local, jumps out when it
  // fails and runs on into the op after it.
  for (ScriptExecOp& op : form.ops) {
    if (op.kind != int(EXEC_SETKJ_FIRST) + int(INTRINSIC_INT_ADD)) continue;
    size_t at = size_t(op.target);
    const ScriptExecOp& test = form.ops[at];
    if (test.kind == int(EXEC_LOPKJ_FIRST) + int(INTRINSIC_INT_LESS) && test.a == op.a && test.b == 0 &&
        at + 1 < form.ops.size() && form.ops[at + 1].pc == test.next) {
      op.kind = EXEC_LOOP_ADD_LESS;
      op.b = WordToInt(test.k);
    }
  }
}

void Translator::ComputeBlocks() {
  for (size_t j = form.ops.size(); j-- > 0;) {
    ScriptExecOp& op = form.ops[j];
    const StackEffect& effect = effects[j];
    bool last = endsBlock[j] || j + 1 == form.ops.size();
    auto clamp = [](int64_t value) { return int32(std::clamp<int64_t>(value, -(int64_t(1) << 30), int64_t(1) << 30)); };
    if (last) {
      op.rest = weights[j];
      op.need = clamp(effect.need);
      op.room = clamp(effect.peak);
    } else {
      const ScriptExecOp& next = form.ops[j + 1];
      op.rest = weights[j] + next.rest;
      op.need = clamp(std::max<int64_t>(effect.need, int64_t(next.need) - effect.delta));
      op.room = clamp(std::max<int64_t>(effect.peak, effect.delta + next.room));
    }
  }
}

}  // namespace

ScriptExecForm* BuildScriptExecForm(const ScriptProgram& program) {
  auto* form = new ScriptExecForm;
  Translator(program, *form).Run();
  return form;
}
