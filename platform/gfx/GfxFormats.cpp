#include "platform/gfx/GfxFormats.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

const GfxFormatInfo kFormats[] = {
    {0, 0, 0, 0, false},    // Unknown
    {24, 0, 0, 0, false},   // R8G8B8
    {32, 0, 0, 0, true},    // A8R8G8B8
    {32, 0, 0, 0, false},   // X8R8G8B8
    {16, 0, 0, 0, false},   // R5G6B5
    {16, 0, 0, 0, false},   // X1R5G5B5
    {16, 0, 0, 0, true},    // A1R5G5B5
    {16, 0, 0, 0, true},    // A4R4G4B4
    {8, 0, 0, 0, false},    // R3G3B2
    {8, 0, 0, 0, true},     // A8
    {16, 0, 0, 0, true},    // A8R3G3B2
    {16, 0, 0, 0, false},   // X4R4G4B4
    {32, 0, 0, 0, true},    // A2B10G10R10
    {32, 0, 0, 0, true},    // A8B8G8R8
    {32, 0, 0, 0, false},   // X8B8G8R8
    {32, 0, 0, 0, false},   // G16R16
    {32, 0, 0, 0, true},    // A2R10G10B10
    {64, 0, 0, 0, true},    // A16B16G16R16
    {16, 0, 0, 0, true},    // A8P8
    {8, 0, 0, 0, false},    // P8
    {8, 0, 0, 0, false},    // L8
    {16, 0, 0, 0, false},   // L16
    {16, 0, 0, 0, true},    // A8L8
    {8, 0, 0, 0, true},     // A4L4
    {0, 8, 0, 0, true},     // DXT1
    {0, 16, 0, 0, true},    // DXT2
    {0, 16, 0, 0, true},    // DXT3
    {0, 16, 0, 0, true},    // DXT4
    {0, 16, 0, 0, true},    // DXT5
    {64, 0, 0, 0, true},    // A16B16G16R16F
    {16, 0, 16, 0, false},  // D16Lockable
    {32, 0, 32, 0, false},  // D32
    {16, 0, 15, 1, false},  // D15S1
    {32, 0, 24, 8, false},  // D24S8
    {32, 0, 24, 0, false},  // D24X8
    {32, 0, 24, 4, false},  // D24X4S4
    {16, 0, 16, 0, false},  // D16
    {16, 0, 0, 0, false},   // Index16
    {32, 0, 0, 0, false},   // Index32
};
static_assert(std::size(kFormats) == static_cast<size_t>(GfxFormat::Count));

}  // namespace

const GfxFormatInfo& GetGfxFormatInfo(GfxFormat format) {
  size_t index = static_cast<size_t>(format);
  return index < std::size(kFormats) ? kFormats[index] : kFormats[0];
}

bool IsGfxDepthFormat(GfxFormat format) {
  return format >= GfxFormat::D16Lockable && format <= GfxFormat::D16;
}

bool IsGfxCompressedFormat(GfxFormat format) { return GetGfxFormatInfo(format).blockBytes != 0; }

bool IsGfxIndexFormat(GfxFormat format) { return format == GfxFormat::Index16 || format == GfxFormat::Index32; }

bool IsGfxColorFormat(GfxFormat format) {
  return format >= GfxFormat::R8G8B8 && format <= GfxFormat::A16B16G16R16F;
}

uint32_t GfxRowPitch(GfxFormat format, uint32_t width) {
  const GfxFormatInfo& info = GetGfxFormatInfo(format);
  if (info.blockBytes) return (width + 3) / 4 * info.blockBytes;
  return width * info.bitsPerPixel / 8;
}

uint32_t GfxRowCount(GfxFormat format, uint32_t height) {
  return IsGfxCompressedFormat(format) ? (height + 3) / 4 : height;
}

size_t GfxImageBytes(GfxFormat format, uint32_t width, uint32_t height, uint32_t depth) {
  return size_t(GfxRowPitch(format, width)) * GfxRowCount(format, height) * depth;
}

uint32_t GfxFullChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = std::max({width, height, depth, 1u});
  uint32_t levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace platform
