#pragma once
// Script values in their word form, as they lie on the data stack and in
// variable blocks (core/Types.h): an int computed on uint32 in the low half
// and stored sign-extended (so it wraps), a bool as 1 or 0, a float bit-exact
// in the low 32 bits, vectors and quaternions one word per component through
// the typed codecs of NativeBinding.h, never as raw words.
#include "core/NativeBinding.h"
#include "core/Types.h"

inline uint32 WordToUnsigned(Word word) { return uint32(word); }
inline Word UnsignedToWord(uint32 value) { return IntToWord(int32(value)); }
inline Word BoolToWord(bool value) { return value ? 1 : 0; }

inline float2 WordsToFloat2(const Word* words) { return WordCodec<float2>::Read(words); }
inline float3 WordsToFloat3(const Word* words) { return WordCodec<float3>::Read(words); }
inline quaternion WordsToQuaternion(const Word* words) { return WordCodec<quaternion>::Read(words); }
inline void Float2ToWords(const float2& value, Word* words) { WordCodec<float2>::Write(words, value); }
inline void Float3ToWords(const float3& value, Word* words) { WordCodec<float3>::Write(words, value); }
inline void QuaternionToWords(const quaternion& value, Word* words) { WordCodec<quaternion>::Write(words, value); }

// A string word holds the pointer to its text; a string64 value is 64
// contiguous bytes, so a pointer to its first word is its text.
inline const char* WordToText(Word word) { return WordToPointer<const char>(word); }
inline Word TextToWord(const char* text) { return PointerToWord(text); }
inline char* String64Text(Word* words) { return reinterpret_cast<char*>(words); }
