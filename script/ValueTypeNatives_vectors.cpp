// The type functions of int2, int3, float2 and quaternion that have no
// intrinsic code.
#include <climits>
#include <cmath>

#include "script/ScriptIntrinsic.h"
#include "script/ScriptValueWords.h"
#include "script/ValueTypeNatives.h"

namespace script_ops {

int32 TruncateToInt(float value) {
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT_MIN;
  return int32(value);
}

// --- int2, int3 --------------------------------------------------------------

template <int N>
Word* IntVectorScale(Word* top) {
  uint32 b = WordToUnsigned(top[-1]);
  Word* a = top - 1 - N;
  for (int i = 0; i < N; ++i) a[i] = UnsignedToWord(WordToUnsigned(a[i]) * b);
  return top - 1;
}

template <int N>
Word* IntVectorDivide(Word* top) {
  int32 b = CheckedIntDivisor(top[-1]);
  Word* a = top - 1 - N;
  for (int i = 0; i < N; ++i) a[i] = IntToWord(DivideInt(WordToInt(a[i]), b));
  return top - 1;
}

template <int N>
Word* IntVectorAdd(Word* top) {
  Word* a = top - 2 * N;
  for (int i = 0; i < N; ++i) a[i] = UnsignedToWord(WordToUnsigned(a[i]) + WordToUnsigned(a[N + i]));
  return top - N;
}

template <int N>
Word* IntVectorSubtract(Word* top) {
  Word* a = top - 2 * N;
  for (int i = 0; i < N; ++i) a[i] = UnsignedToWord(WordToUnsigned(a[i]) - WordToUnsigned(a[N + i]));
  return top - N;
}

template <int N>
bool IntVectorsEqual(const Word* a) {
  for (int i = 0; i < N; ++i)
    if (WordToUnsigned(a[i]) != WordToUnsigned(a[N + i])) return false;
  return true;
}

template <int N>
Word* IntVectorEqual(Word* top) {
  Word* a = top - 2 * N;
  a[0] = BoolToWord(IntVectorsEqual<N>(a));
  return a + 1;
}

template <int N>
Word* IntVectorNotEqual(Word* top) {
  Word* a = top - 2 * N;
  a[0] = BoolToWord(!IntVectorsEqual<N>(a));
  return a + 1;
}

template <int N>
Word* IntVectorNegate(Word* top) {
  for (Word* a = top - N; a < top; ++a) *a = UnsignedToWord(0u - WordToUnsigned(*a));
  return top;
}

#define KAVEL_INT_VECTOR_OPERATIONS(N)                 \
  template Word* IntVectorScale<N>(Word * top);        \
  template Word* IntVectorDivide<N>(Word * top);       \
  template Word* IntVectorAdd<N>(Word * top);          \
  template Word* IntVectorSubtract<N>(Word * top);     \
  template Word* IntVectorEqual<N>(Word * top);        \
  template Word* IntVectorNotEqual<N>(Word * top);     \
  template Word* IntVectorNegate<N>(Word * top);
KAVEL_INT_VECTOR_OPERATIONS(2)
KAVEL_INT_VECTOR_OPERATIONS(3)
#undef KAVEL_INT_VECTOR_OPERATIONS

Word* Int2ToFloat2(Word* top) {
  top[-2] = FloatToWord(float(WordToInt(top[-2])));
  top[-1] = FloatToWord(float(WordToInt(top[-1])));
  return top;
}

// --- float2 ------------------------------------------------------------------

// A divisor of 0.0 of either sign fails the check; the quotient is computed.
Word* Float2Divide(Word* top) {
  float s = WordToFloat(top[-1]);
  if (s == 0.0f) ReportDivisionByZero();
  Float2ToWords(WordsToFloat2(top - 3) / s, top - 3);
  return top - 1;
}

// a.y * b.x - a.x * b.y: the 2D cross product taken as b with a.
Word* Float2Cross(Word* top) {
  float2 a = WordsToFloat2(top - 4);
  float2 b = WordsToFloat2(top - 2);
  top[-4] = FloatToWord(a.y * b.x - a.x * b.y);
  return top - 3;
}

Word* Float2Equal(Word* top) {
  top[-4] = BoolToWord(WordsToFloat2(top - 4) == WordsToFloat2(top - 2));
  return top - 3;
}

Word* Float2NotEqual(Word* top) {
  top[-4] = BoolToWord(!(WordsToFloat2(top - 4) == WordsToFloat2(top - 2)));
  return top - 3;
}

Word* Float2Negate(Word* top) {
  float2 a = WordsToFloat2(top - 2);
  Float2ToWords(float2(-a.x, -a.y), top - 2);
  return top;
}

Word* Float2Length(Word* top) {
  top[-2] = FloatToWord(WordsToFloat2(top - 2).Length());
  return top - 1;
}

Word* Float2Normalized(Word* top) {
  Float2ToWords(WordsToFloat2(top - 2).Normalized(), top - 2);
  return top;
}

Word* Float2ToFloat3(Word* top) {
  top[0] = FloatToWord(0.0f);
  return top + 1;
}

Word* Float2ToInt2(Word* top) {
  top[-2] = IntToWord(TruncateToInt(WordToFloat(top[-2])));
  top[-1] = IntToWord(TruncateToInt(WordToFloat(top[-1])));
  return top;
}

Word* Float3ToFloat2(Word* top) { return top - 1; }

// --- quaternion --------------------------------------------------------------

Word* QuaternionMultiply(Word* top) {
  QuaternionToWords(WordsToQuaternion(top - 8).Multiply(WordsToQuaternion(top - 4)), top - 8);
  return top - 4;
}

// A fraction of the rotation: the interpolation from the identity to a by b.
Word* QuaternionScale(Word* top) {
  QuaternionToWords(QuaternionSlerp(quaternion(), WordsToQuaternion(top - 5), WordToFloat(top[-1])), top - 5);
  return top - 1;
}

Word* QuaternionEqual(Word* top) {
  top[-8] = BoolToWord(WordsToQuaternion(top - 8) == WordsToQuaternion(top - 4));
  return top - 7;
}

Word* QuaternionNotEqual(Word* top) {
  top[-8] = BoolToWord(!(WordsToQuaternion(top - 8) == WordsToQuaternion(top - 4)));
  return top - 7;
}

Word* QuaternionConjugate(Word* top) {
  quaternion q = WordsToQuaternion(top - 4);
  QuaternionToWords(quaternion(-q.x, -q.y, -q.z, q.w), top - 4);
  return top;
}

Word* QuaternionApplyToVector(Word* top) {
  Float3ToWords(WordsToQuaternion(top - 7).Rotate(WordsToFloat3(top - 3)), top - 7);
  return top - 4;
}

Word* QuaternionToEulerAngles(Word* top) {
  Float3ToWords(QuaternionToEuler(WordsToQuaternion(top - 4)), top - 4);
  return top - 1;
}

}  // namespace script_ops
