#include "render/device/DeviceTextureFormats.h"

#include "render/device/RenderFormats.h"

namespace {

constexpr int kFallback1[] = {1, 3, 2, 4, 6, 5, 8, 7};
constexpr int kFallback2[] = {2, 7, 5};
constexpr int kFallback3[] = {3, 1, 2, 4, 6, 5, 8, 7};
constexpr int kFallback4[] = {4, 6, 5, 1, 3, 2, 8, 7};
constexpr int kFallback5[] = {5, 2, 7};
constexpr int kFallback6[] = {6, 5, 4, 1, 3, 2, 8, 7};
constexpr int kFallback7[] = {7, 2, 5};
constexpr int kFallback8[] = {8, 7, 6, 4, 5, 1, 3, 2};
constexpr int kFallback16[] = {16, 2, 7, 5};
constexpr int kOnlyItself[] = {9, 10, 11, 12, 13, 14, 15};

}  // namespace

std::span<const int> TextureFormatFallbacks(int formatCode) {
  switch (formatCode) {
    case 1: return kFallback1;
    case 2: return kFallback2;
    case 3: return kFallback3;
    case 4: return kFallback4;
    case 5: return kFallback5;
    case 6: return kFallback6;
    case 7: return kFallback7;
    case 8: return kFallback8;
    case 16: return kFallback16;
    default:
      if (formatCode >= 9 && formatCode <= 15) return std::span<const int>(kOnlyItself + (formatCode - 9), 1);
      return {};
  }
}

uint32_t TextureFormatBitsPerPixel(int formatCode) {
  switch (formatCode) {
    case FORMAT_R8G8B8: return 24;
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8: return 32;
    case FORMAT_R5G6B5:
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5:
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4: return 16;
    case FORMAT_P8: return 8;
    case FORMAT_DXT1: return 4;
    case FORMAT_DXT2:
    case FORMAT_DXT3:
    case FORMAT_DXT4:
    case FORMAT_DXT5: return 8;
    case FORMAT_A16B16G16R16F:
    case FORMAT_A16B16G16R16: return 64;
    default: return 0;
  }
}

int TextureFormatCompression(int formatCode) {
  return formatCode >= FORMAT_DXT1 && formatCode <= FORMAT_DXT5 ? formatCode - FORMAT_DXT1 + 1 : 0;
}
