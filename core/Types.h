#pragma once
// Basic word types of the engine. The object model, script values, argument
// blocks and package words keep their values in words; every conversion to or
// from a word goes through the helpers below.
//
// A Word is 64 bits so that a pointer always fits one: a text travels as its
// whole pointer and can never lose its upper half, wherever the allocator put
// it. A script int keeps 32-bit meaning (computed on uint32_t in the low half,
// stored sign-extended), a float travels bit-exact in the low 32 bits, and an
// object travels as its 32-bit object id.
#include <bit>
#include <cstdint>

using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using uint64 = uint64_t;
using int32 = int32_t;
using int64 = int64_t;

// One slot of an argument block, a script value or a stored field.
using Word = uint64_t;

static_assert(sizeof(void*) <= sizeof(Word), "a pointer must fit one Word");

inline Word PointerToWord(const void* pointer) { return Word(reinterpret_cast<uintptr_t>(pointer)); }

template <typename T = void>
inline T* WordToPointer(Word word) {
  return reinterpret_cast<T*>(uintptr_t(word));
}

// A 32-bit int is stored sign-extended; reading takes the low half back.
inline Word IntToWord(int32 value) { return Word(int64(value)); }
inline int32 WordToInt(Word word) { return int32(uint32(word)); }

// A float lives in the low 32 bits; the upper half is zero.
inline Word FloatToWord(float value) { return Word(std::bit_cast<uint32>(value)); }
inline float WordToFloat(Word word) { return std::bit_cast<float>(uint32(word)); }
