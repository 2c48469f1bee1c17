#pragma once
// Memory layout of the device layer's formats: bits per pixel, 4x4 block sizes of the
// compressed formats, depth and stencil bits, and the pitch and size of an image of
// a format. The same layout holds in locks, in the recording backend's bytes and in
// what the OpenGL backend uploads.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace platform {

struct GfxFormatInfo {
  uint32_t bitsPerPixel;  // 0 for block-compressed formats
  uint32_t blockBytes;    // bytes per 4x4 block; 0 when not block-compressed
  uint32_t depthBits, stencilBits;
  bool hasAlpha;
};

const GfxFormatInfo& GetGfxFormatInfo(GfxFormat format);
bool IsGfxDepthFormat(GfxFormat format);
bool IsGfxCompressedFormat(GfxFormat format);
bool IsGfxIndexFormat(GfxFormat format);
bool IsGfxColorFormat(GfxFormat format);

// Bytes of one row of pixels (or of 4x4 blocks), and the number of such rows.
uint32_t GfxRowPitch(GfxFormat format, uint32_t width);
uint32_t GfxRowCount(GfxFormat format, uint32_t height);
size_t GfxImageBytes(GfxFormat format, uint32_t width, uint32_t height, uint32_t depth = 1);

// Size of mip level `level` of a dimension: halved per level, at least 1.
inline uint32_t GfxLevelSize(uint32_t size, uint32_t level) {
  uint32_t result = level < 32 ? size >> level : 0;
  return result ? result : 1;
}
// Number of levels of a full chain down to 1x1(x1).
uint32_t GfxFullChainLevels(uint32_t width, uint32_t height, uint32_t depth = 1);

}  // namespace platform
