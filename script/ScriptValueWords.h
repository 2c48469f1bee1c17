#pragma once
// Script values in their word form, as they lie on the data stack and in
// variable blocks: an int computed on uint32 in the low half and stored
// sign-extended (so it wraps), a bool as 1 or 0, a float bit-exact in the low
// 32 bits, vectors and quaternions one word per component. Typed moves only:
// a vector is never copied onto a native struct as raw words.
#include "core/Types.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

inline int32 WordToInt(Word word) { return int32(uint32(word)); }
inline uint32 WordToUnsigned(Word word) { return uint32(word); }
inline Word IntToWord(int32 value) { return Word(int64(value)); }
inline Word UnsignedToWord(uint32 value) { return IntToWord(int32(value)); }
inline Word BoolToWord(bool value) { return value ? 1 : 0; }

inline float2 WordsToFloat2(const Word* w) { return {WordToFloat(w[0]), WordToFloat(w[1])}; }
inline float3 WordsToFloat3(const Word* w) { return {WordToFloat(w[0]), WordToFloat(w[1]), WordToFloat(w[2])}; }
inline quaternion WordsToQuaternion(const Word* w) {
  return {WordToFloat(w[0]), WordToFloat(w[1]), WordToFloat(w[2]), WordToFloat(w[3])};
}
inline void Float2ToWords(const float2& v, Word* w) {
  w[0] = FloatToWord(v.x);
  w[1] = FloatToWord(v.y);
}
inline void Float3ToWords(const float3& v, Word* w) {
  w[0] = FloatToWord(v.x);
  w[1] = FloatToWord(v.y);
  w[2] = FloatToWord(v.z);
}
inline void QuaternionToWords(const quaternion& q, Word* w) {
  w[0] = FloatToWord(q.x);
  w[1] = FloatToWord(q.y);
  w[2] = FloatToWord(q.z);
  w[3] = FloatToWord(q.w);
}

// A string word holds the pointer to its text; a string64 value is 64
// contiguous bytes, so a pointer to its first word is its text.
inline const char* WordToText(Word word) { return WordToPointer<const char>(word); }
inline Word TextToWord(const char* text) { return PointerToWord(text); }
inline char* String64Text(Word* words) { return reinterpret_cast<char*>(words); }
