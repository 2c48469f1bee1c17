#pragma once
// The type functions of the value types that have no intrinsic code (texts,
// integer vectors, float2 and quaternion operations), as word operations on
// the stack top like those of ScriptIntrinsic.h. RegisterValueTypeOperators
// binds them through StackNative.
//
// Texts: a string result is composed away from the string pool and then
// stored with StringPoolStore, since its operands may lie in the part of the
// ring the new text overwrites; a result longer than the pool is cut there
// (logged). A null string word reads as the empty text. A string64 is 64
// bytes; one without its terminator reads as its first 63 characters.
#include "core/Types.h"

constexpr int kString64Bytes = 64;
constexpr int kString64Words = kString64Bytes / int(sizeof(Word));

namespace script_ops {

// string
Word* StringAdd(Word* top);
Word* StringRemove(Word* top);
Word* StringEqual(Word* top);
Word* StringNotEqual(Word* top);
Word* StringGreater(Word* top);
Word* StringLess(Word* top);
Word* StringAddFloat(Word* top);
Word* StringAddInt(Word* top);
Word* StringAddBool(Word* top);
Word* StringToLower(Word* top);
Word* StringToString64(Word* top);
Word* StringAddFloat2(Word* top);
Word* StringAddFloat3(Word* top);
// string64
Word* String64Add(Word* top);
Word* String64Equal(Word* top);
Word* String64NotEqual(Word* top);
Word* String64ToString(Word* top);

// int2 (N = 2) and int3 (N = 3)
template <int N>
Word* IntVectorScale(Word* top);
template <int N>
Word* IntVectorDivide(Word* top);
template <int N>
Word* IntVectorAdd(Word* top);
template <int N>
Word* IntVectorSubtract(Word* top);
template <int N>
Word* IntVectorEqual(Word* top);
template <int N>
Word* IntVectorNotEqual(Word* top);
template <int N>
Word* IntVectorNegate(Word* top);
Word* Int2ToFloat2(Word* top);

// float2
Word* Float2Divide(Word* top);
Word* Float2Cross(Word* top);
Word* Float2Equal(Word* top);
Word* Float2NotEqual(Word* top);
Word* Float2Negate(Word* top);
Word* Float2Length(Word* top);
Word* Float2Normalized(Word* top);
Word* Float2ToFloat3(Word* top);
Word* Float2ToInt2(Word* top);
// float3
Word* Float3ToFloat2(Word* top);

// quaternion
Word* QuaternionMultiply(Word* top);
Word* QuaternionScale(Word* top);
Word* QuaternionEqual(Word* top);
Word* QuaternionNotEqual(Word* top);
Word* QuaternionConjugate(Word* top);
Word* QuaternionApplyToVector(Word* top);
Word* QuaternionToEulerAngles(Word* top);

// A float truncated toward zero; NaN and values outside the int range give
// INT_MIN, as the processor's conversion does.
int32 TruncateToInt(float value);

}  // namespace script_ops
