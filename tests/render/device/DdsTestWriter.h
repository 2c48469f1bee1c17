#pragma once
// Writes small DDS files for the texture tests: a header (size, four-character code or
// RGB bit count, mip count, cube bit) and level payloads whose bytes follow a pattern
// the tests can decode again, plus a reader over the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DdsSpec {
  uint32_t width = 4, height = 4;
  std::string fourCC;      // "DXT1".."DXT5", or empty for RGB
  uint32_t rgbBits = 32;   // used when fourCC is empty
  uint32_t mipCount = 0;   // 0: no mip flag
  bool cube = false;
  // The pixel format's flags and masks as a writing tool sets them; flags 0 writes
  // the RGB flag and no masks (a bit count only).
  uint32_t pixelFlags = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

// Bytes of one level of the given format (4x4 blocks for DXT).
size_t DdsLevelBytes(const DdsSpec& spec, uint32_t width, uint32_t height);
// Header and every level (six faces for a cube), the payload bytes from `seed`.
std::vector<uint8_t> WriteDds(const DdsSpec& spec, uint32_t seed = 1);
// The header alone (128 bytes with the magic).
std::vector<uint8_t> WriteDdsHeader(const DdsSpec& spec);
// The offset in a file of level `level`'s bytes: faces one after another, each with
// all its mip levels (level = face x mip count + mip).
size_t DdsLevelOffset(const DdsSpec& spec, uint32_t level);

struct DdsMemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
  static size_t Read(void* buffer, size_t count, void* context);
};
