#pragma once
// Rounding up to a power of two (texture and buffer sizes).
#include <cstdint>

// The smallest power of two >= n: 0 gives 0, 1 gives 1. Above 2^31 no 32-bit
// power of two is large enough and the result wraps to 0.
constexpr uint32_t NextPowerOfTwo(uint32_t n) {
  n -= 1;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}
