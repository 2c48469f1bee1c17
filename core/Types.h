#pragma once
// Basic word types of the engine. The object model, script strings, argument
// blocks and package words store pointers and floats in 32-bit words; every such
// conversion goes through the helpers below, so a 64-bit port changes one place.
#include <bit>
#include <cstdint>

static_assert(sizeof(void*) == 4, "Kavel is built as a 32-bit program (-m32)");

using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using uint64 = uint64_t;
using int32 = int32_t;
using int64 = int64_t;

// One 32-bit word of an argument block, a script value or a stored field.
using Word = uint32_t;

inline Word PointerToWord(const void* pointer) { return Word(reinterpret_cast<uintptr_t>(pointer)); }

template <typename T = void>
inline T* WordToPointer(Word word) {
  return reinterpret_cast<T*>(uintptr_t(word));
}

inline Word FloatToWord(float value) { return std::bit_cast<Word>(value); }
inline float WordToFloat(Word word) { return std::bit_cast<float>(word); }
