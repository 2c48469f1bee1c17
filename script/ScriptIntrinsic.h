#pragma once
// The hot type functions of the value types as inline operations on the top
// of a data stack, each named by one intrinsic code. The interpreter runs a
// type function that carries a code through RunIntrinsic, without a call
// through its native pointer; the registry makes that function's native from
// the same operation (IntrinsicNative), so both paths are one piece of code.
//
// Every operation takes the stack top (the next free word) and returns the new
// top. A binary operation finds its left operand below its right one and
// leaves the result in the left operand's place. Ints follow the script rules
// (ScriptValueWords.h): they wrap, shifts take the count & 31, and division
// never traps: after the "Division by zero" check a zero divisor gives 0 and
// INT_MIN / -1 gives INT_MIN (INT_MIN % -1 gives 0). The float rules are IEEE,
// so any comparison with a NaN is false except "!=".
//
// SCRIPT_INTRINSICS is the single list: code, operation. The enum, the
// dispatch switch and the table of natives all follow it.
#include <cmath>
#include <cstdint>

#include "script/ScriptDataStack.h"
#include "script/ScriptValueWords.h"

// Reports a zero divisor through the validity check ("Division by zero").
void ReportDivisionByZero();

namespace script_ops {

// The script's int quotient and remainder (no trap for 0 or INT_MIN / -1).
inline int32 DivideInt(int32 a, int32 b) {
  if (b == 0) return 0;
  if (b == -1) return int32(0u - uint32(a));
  return a / b;
}
inline int32 RemainderInt(int32 a, int32 b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
// Checks the divisor once for a whole operation.
inline int32 CheckedIntDivisor(Word word) {
  int32 b = WordToInt(word);
  if (b == 0) ReportDivisionByZero();
  return b;
}

#define KAVEL_INT_BINARY(Name, expression)  \
  inline Word* Name(Word* top) {            \
    uint32 a = WordToUnsigned(top[-2]);     \
    uint32 b = WordToUnsigned(top[-1]);     \
    (void)a;                                \
    (void)b;                                \
    top[-2] = UnsignedToWord(expression);   \
    return top - 1;                         \
  }
#define KAVEL_INT_COMPARE(Name, op)                                      \
  inline Word* Name(Word* top) {                                         \
    top[-2] = BoolToWord(WordToInt(top[-2]) op WordToInt(top[-1]));      \
    return top - 1;                                                      \
  }
#define KAVEL_FLOAT_BINARY(Name, op)                                            \
  inline Word* Name(Word* top) {                                                \
    top[-2] = FloatToWord(WordToFloat(top[-2]) op WordToFloat(top[-1]));        \
    return top - 1;                                                             \
  }
#define KAVEL_FLOAT_COMPARE(Name, op)                                           \
  inline Word* Name(Word* top) {                                                \
    top[-2] = BoolToWord(WordToFloat(top[-2]) op WordToFloat(top[-1]));         \
    return top - 1;                                                             \
  }

// bool
inline Word* BoolAnd(Word* top) {
  top[-2] = BoolToWord(top[-2] != 0 && top[-1] != 0);
  return top - 1;
}
inline Word* BoolOr(Word* top) {
  top[-2] = BoolToWord(top[-2] != 0 || top[-1] != 0);
  return top - 1;
}
inline Word* BoolXor(Word* top) {
  top[-2] = BoolToWord((top[-2] != 0) != (top[-1] != 0));
  return top - 1;
}
inline Word* BoolEqual(Word* top) {
  top[-2] = BoolToWord((top[-2] != 0) == (top[-1] != 0));
  return top - 1;
}
inline Word* BoolNotEqual(Word* top) {
  top[-2] = BoolToWord((top[-2] != 0) != (top[-1] != 0));
  return top - 1;
}
inline Word* BoolNot(Word* top) {
  top[-1] = BoolToWord(top[-1] == 0);
  return top;
}

// int (also the entity comparisons: ids compare as the int words do)
KAVEL_INT_BINARY(IntAnd, a & b)
KAVEL_INT_BINARY(IntOr, a | b)
KAVEL_INT_BINARY(IntXor, a ^ b)
KAVEL_INT_BINARY(IntMultiply, a * b)
KAVEL_INT_BINARY(IntAdd, a + b)
KAVEL_INT_BINARY(IntSubtract, a - b)
KAVEL_INT_BINARY(IntShiftLeft, a << (b & 31))
KAVEL_INT_BINARY(IntShiftRight, uint32(int32(a) >> (b & 31)))
KAVEL_INT_COMPARE(IntGreater, >)
KAVEL_INT_COMPARE(IntLess, <)
KAVEL_INT_COMPARE(IntGreaterEqual, >=)
KAVEL_INT_COMPARE(IntLessEqual, <=)
KAVEL_INT_COMPARE(IntEqual, ==)
KAVEL_INT_COMPARE(IntNotEqual, !=)
inline Word* IntDivide(Word* top) {
  int32 b = CheckedIntDivisor(top[-1]);
  top[-2] = IntToWord(DivideInt(WordToInt(top[-2]), b));
  return top - 1;
}
inline Word* IntRemainder(Word* top) {
  int32 b = CheckedIntDivisor(top[-1]);
  top[-2] = IntToWord(RemainderInt(WordToInt(top[-2]), b));
  return top - 1;
}
// "++" and "--" change their operand where it lies and leave nothing.
inline Word* IntIncrement(Word* top) {
  top[-1] = UnsignedToWord(WordToUnsigned(top[-1]) + 1u);
  return top - 1;
}
inline Word* IntDecrement(Word* top) {
  top[-1] = UnsignedToWord(WordToUnsigned(top[-1]) - 1u);
  return top - 1;
}
inline Word* IntNegate(Word* top) {
  top[-1] = UnsignedToWord(0u - WordToUnsigned(top[-1]));
  return top;
}
inline Word* IntNot(Word* top) {
  top[-1] = UnsignedToWord(~WordToUnsigned(top[-1]));
  return top;
}
inline Word* IntToBool(Word* top) {
  top[-1] = BoolToWord(WordToUnsigned(top[-1]) != 0);
  return top;
}
inline Word* IntToFloat(Word* top) {
  top[-1] = FloatToWord(float(WordToInt(top[-1])));
  return top;
}

// float
KAVEL_FLOAT_BINARY(FloatMultiply, *)
KAVEL_FLOAT_BINARY(FloatAdd, +)
KAVEL_FLOAT_BINARY(FloatSubtract, -)
KAVEL_FLOAT_COMPARE(FloatGreater, >)
KAVEL_FLOAT_COMPARE(FloatLess, <)
KAVEL_FLOAT_COMPARE(FloatGreaterEqual, >=)
KAVEL_FLOAT_COMPARE(FloatLessEqual, <=)
KAVEL_FLOAT_COMPARE(FloatEqual, ==)
KAVEL_FLOAT_COMPARE(FloatNotEqual, !=)
// Only a divisor of all-zero bits (+0.0) fails the check; the quotient is
// computed all the same.
inline Word* FloatDivide(Word* top) {
  if (uint32(top[-1]) == 0) ReportDivisionByZero();
  top[-2] = FloatToWord(WordToFloat(top[-2]) / WordToFloat(top[-1]));
  return top - 1;
}
// a - b * trunc(a / b): the remainder of the quotient truncated toward zero.
inline Word* FloatRemainder(Word* top) {
  float a = WordToFloat(top[-2]);
  float b = WordToFloat(top[-1]);
  top[-2] = FloatToWord(a - b * std::trunc(a / b));
  return top - 1;
}
inline Word* FloatNegate(Word* top) {
  top[-1] = FloatToWord(-WordToFloat(top[-1]));
  return top;
}
// Not NaN and not above 3.40281e38 (widened to double): +inf is invalid, -inf valid.
inline Word* FloatIsValid(Word* top) {
  float a = WordToFloat(top[-1]);
  top[-1] = BoolToWord(!std::isnan(a) && !(double(a) > double(3.40281e38f)));
  return top;
}
// float * float3: the float times each component; the result replaces both.
inline Word* FloatScaleFloat3(Word* top) {
  float s = WordToFloat(top[-4]);
  Float3ToWords(WordsToFloat3(top - 3) * s, top - 4);
  return top - 1;
}

// float3
inline Word* Float3Add(Word* top) {
  Float3ToWords(WordsToFloat3(top - 6) + WordsToFloat3(top - 3), top - 6);
  return top - 3;
}
inline Word* Float3Subtract(Word* top) {
  Float3ToWords(WordsToFloat3(top - 6) - WordsToFloat3(top - 3), top - 6);
  return top - 3;
}
inline Word* Float3Negate(Word* top) {
  Float3ToWords(-WordsToFloat3(top - 3), top - 3);
  return top;
}
inline Word* Float3Scale(Word* top) {
  Float3ToWords(WordsToFloat3(top - 4) * WordToFloat(top[-1]), top - 4);
  return top - 1;
}
// A divisor of 0.0 of either sign fails the check; the quotient is computed.
inline Word* Float3Divide(Word* top) {
  float s = WordToFloat(top[-1]);
  if (s == 0.0f) ReportDivisionByZero();
  Float3ToWords(WordsToFloat3(top - 4) / s, top - 4);
  return top - 1;
}
inline Word* Float3Dot(Word* top) {
  top[-6] = FloatToWord(WordsToFloat3(top - 6).Dot(WordsToFloat3(top - 3)));
  return top - 5;
}
// The cross product b with a: (a.z b.y - a.y b.z, a.x b.z - a.z b.x, a.y b.x - a.x b.y).
inline Word* Float3Cross(Word* top) {
  Float3ToWords(WordsToFloat3(top - 3).Cross(WordsToFloat3(top - 6)), top - 6);
  return top - 3;
}
inline Word* Float3Equal(Word* top) {
  top[-6] = BoolToWord(WordsToFloat3(top - 6) == WordsToFloat3(top - 3));
  return top - 5;
}
inline Word* Float3NotEqual(Word* top) {
  top[-6] = BoolToWord(!(WordsToFloat3(top - 6) == WordsToFloat3(top - 3)));
  return top - 5;
}
inline Word* Float3Length(Word* top) {
  top[-3] = FloatToWord(WordsToFloat3(top - 3).Length());
  return top - 2;
}
inline Word* Float3SquaredLength(Word* top) {
  top[-3] = FloatToWord(WordsToFloat3(top - 3).LengthSquared());
  return top - 2;
}
inline Word* Float3Normalized(Word* top) {
  Float3ToWords(WordsToFloat3(top - 3).GetNormalized(), top - 3);
  return top;
}

// float2
inline Word* Float2Add(Word* top) {
  Float2ToWords(WordsToFloat2(top - 4) + WordsToFloat2(top - 2), top - 4);
  return top - 2;
}
inline Word* Float2Subtract(Word* top) {
  Float2ToWords(WordsToFloat2(top - 4) - WordsToFloat2(top - 2), top - 4);
  return top - 2;
}
inline Word* Float2Scale(Word* top) {
  Float2ToWords(WordsToFloat2(top - 3) * WordToFloat(top[-1]), top - 3);
  return top - 1;
}
inline Word* Float2Dot(Word* top) {
  top[-4] = FloatToWord(WordsToFloat2(top - 4).Dot(WordsToFloat2(top - 2)));
  return top - 3;
}

#undef KAVEL_INT_BINARY
#undef KAVEL_INT_COMPARE
#undef KAVEL_FLOAT_BINARY
#undef KAVEL_FLOAT_COMPARE

}  // namespace script_ops

// --- the list: code, operation ------------------------------------------------
#define SCRIPT_INTRINSICS(X)                                       \
  X(BOOL_AND, BoolAnd)                                             \
  X(BOOL_OR, BoolOr)                                               \
  X(BOOL_XOR, BoolXor)                                             \
  X(BOOL_EQUAL, BoolEqual)                                         \
  X(BOOL_NOT_EQUAL, BoolNotEqual)                                  \
  X(BOOL_NOT, BoolNot)                                             \
  X(INT_AND, IntAnd)                                               \
  X(INT_OR, IntOr)                                                 \
  X(INT_XOR, IntXor)                                               \
  X(INT_GREATER, IntGreater)                                       \
  X(INT_LESS, IntLess)                                             \
  X(INT_GREATER_EQUAL, IntGreaterEqual)                            \
  X(INT_LESS_EQUAL, IntLessEqual)                                  \
  X(INT_EQUAL, IntEqual)                                           \
  X(INT_NOT_EQUAL, IntNotEqual)                                    \
  X(INT_MULTIPLY, IntMultiply)                                     \
  X(INT_DIVIDE, IntDivide)                                         \
  X(INT_REMAINDER, IntRemainder)                                   \
  X(INT_ADD, IntAdd)                                               \
  X(INT_SUBTRACT, IntSubtract)                                     \
  X(INT_SHIFT_LEFT, IntShiftLeft)                                  \
  X(INT_SHIFT_RIGHT, IntShiftRight)                                \
  X(INT_INCREMENT, IntIncrement)                                   \
  X(INT_DECREMENT, IntDecrement)                                   \
  X(INT_NEGATE, IntNegate)                                         \
  X(INT_NOT, IntNot)                                               \
  X(INT_TO_BOOL, IntToBool)                                        \
  X(INT_TO_FLOAT, IntToFloat)                                      \
  X(FLOAT_MULTIPLY, FloatMultiply)                                 \
  X(FLOAT_GREATER, FloatGreater)                                   \
  X(FLOAT_LESS, FloatLess)                                         \
  X(FLOAT_GREATER_EQUAL, FloatGreaterEqual)                        \
  X(FLOAT_LESS_EQUAL, FloatLessEqual)                              \
  X(FLOAT_EQUAL, FloatEqual)                                       \
  X(FLOAT_NOT_EQUAL, FloatNotEqual)                                \
  X(FLOAT_DIVIDE, FloatDivide)                                     \
  X(FLOAT_ADD, FloatAdd)                                           \
  X(FLOAT_SUBTRACT, FloatSubtract)                                 \
  X(FLOAT_NEGATE, FloatNegate)                                     \
  X(FLOAT_IS_VALID, FloatIsValid)                                  \
  X(FLOAT_REMAINDER, FloatRemainder)                               \
  X(FLOAT_SCALE_FLOAT3, FloatScaleFloat3)                          \
  X(FLOAT3_SCALE, Float3Scale)                                     \
  X(FLOAT3_DOT, Float3Dot)                                         \
  X(FLOAT3_DIVIDE, Float3Divide)                                   \
  X(FLOAT3_ADD, Float3Add)                                         \
  X(FLOAT3_NEGATE, Float3Negate)                                   \
  X(FLOAT3_SUBTRACT, Float3Subtract)                               \
  X(FLOAT3_CROSS, Float3Cross)                                     \
  X(FLOAT3_EQUAL, Float3Equal)                                     \
  X(FLOAT3_NOT_EQUAL, Float3NotEqual)                              \
  X(FLOAT3_LENGTH, Float3Length)                                   \
  X(FLOAT3_SQUARED_LENGTH, Float3SquaredLength)                    \
  X(FLOAT3_NORMALIZED, Float3Normalized)                           \
  X(FLOAT2_SCALE, Float2Scale)                                     \
  X(FLOAT2_DOT, Float2Dot)                                         \
  X(FLOAT2_ADD, Float2Add)                                         \
  X(FLOAT2_SUBTRACT, Float2Subtract)

enum ScriptIntrinsic : uint8 {
  INTRINSIC_NONE = 0,
#define KAVEL_INTRINSIC_CODE(code, operation) INTRINSIC_##code,
  SCRIPT_INTRINSICS(KAVEL_INTRINSIC_CODE)
#undef KAVEL_INTRINSIC_CODE
  INTRINSIC_COUNT
};

// The operations that may report a run-time error (a zero divisor).
constexpr bool IntrinsicMayReport(ScriptIntrinsic code) {
  return code == INTRINSIC_INT_DIVIDE || code == INTRINSIC_INT_REMAINDER || code == INTRINSIC_FLOAT_DIVIDE ||
         code == INTRINSIC_FLOAT3_DIVIDE;
}

// Runs the operation of a code on the stack top and returns the new top;
// INTRINSIC_NONE (or an unknown code) changes nothing.
inline Word* RunIntrinsic(ScriptIntrinsic code, Word* top) {
  switch (code) {
#define KAVEL_INTRINSIC_CASE(code, operation) \
  case INTRINSIC_##code:                      \
    return script_ops::operation(top);
    SCRIPT_INTRINSICS(KAVEL_INTRINSIC_CASE)
#undef KAVEL_INTRINSIC_CASE
    default:
      return top;
  }
}

// A native type function made from a word operation.
template <Word* (*Operation)(Word*)>
void StackNative(ScriptDataStack& stack) {
  stack.top = Operation(stack.top);
}

using ScriptTypeNative = void (*)(ScriptDataStack& stack);
// The native of a code (its own operation through StackNative); null for
// INTRINSIC_NONE and unknown codes.
ScriptTypeNative IntrinsicNative(ScriptIntrinsic code);
// "INT_ADD" and so on; "NONE" for INTRINSIC_NONE and unknown codes.
const char* IntrinsicName(ScriptIntrinsic code);
