#pragma once
// The sample convention of sound buffers: a sample crosses the interface as a
// signed value scaled to the full 32-bit range and is stored as 8-bit
// unsigned PCM ((value >> 24) + 128) or 16-bit signed PCM (value >> 16,
// little-endian). Loading inverts storing exactly for the kept bits.
#include <cstdint>
#include <cstring>

inline void StorePcmSample(uint8_t* bytes, int bits, int index, int32_t value) {
  if (bits == 8) {
    bytes[index] = uint8_t((value >> 24) + 128);
  } else {
    int16_t word = int16_t(value >> 16);
    std::memcpy(bytes + 2 * index, &word, 2);
  }
}

inline int32_t LoadPcmSample(const uint8_t* bytes, int bits, int index) {
  if (bits == 8) return int32_t(uint32_t(int32_t(bytes[index]) - 128) << 24);
  int16_t word;
  std::memcpy(&word, bytes + 2 * index, 2);
  return int32_t(uint32_t(int32_t(word)) << 16);
}
