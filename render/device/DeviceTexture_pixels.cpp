// Per-pixel reading and writing of a locked DeviceTexture in every engine format.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/device/DeviceTexture.h"
#include "render/device/DeviceTextureFormats.h"
#include "render/device/DxtBlock.h"
#include "render/device/RenderFormats.h"

namespace {

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  uint32_t sign = (bits >> 16) & 0x8000;
  int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFF;
  if (((bits >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  if (exponent <= 0) {
    if (exponent < -10) return static_cast<uint16_t>(sign);
    mantissa |= 0x800000;
    uint32_t shift = static_cast<uint32_t>(14 - exponent);
    uint32_t half = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1) ++half;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = sign | static_cast<uint32_t>(exponent) << 10 | mantissa >> 13;
  if (mantissa & 0x1000) ++half;  // round half up; a carry moves into the exponent correctly
  return static_cast<uint16_t>(half);
}

float HalfToFloat(uint16_t half) {
  uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
  uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
  float value;
  if (exponent == 0) {
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    uint32_t bits = 0x7F800000 | mantissa << 13;
    std::memcpy(&value, &bits, 4);
  } else {
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  }
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits |= sign;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint32_t ToByte(float value) {
  return static_cast<uint32_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L));
}

uint32_t Widen(uint32_t value, int bits) {
  uint32_t shifted = value << (8 - bits);
  return shifted | shifted >> bits;
}

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Store16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t ToR5G6B5(uint32_t argb) {
  return static_cast<uint16_t>(((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F));
}

}  // namespace

void DeviceTexture::SetPixel(int x, int y, uint32_t argb) {
  if (!Locked() || !Inside(x, y)) return;
  if (formatCode_ == FORMAT_A16B16G16R16F || formatCode_ == FORMAT_A16B16G16R16) {
    SetPixelFloat(x, y, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                  (argb >> 24) / 255.0f);
    return;
  }
  if (int compression = TextureFormatCompression(formatCode_)) {
    uint8_t* block = bits_ + static_cast<ptrdiff_t>(y / 4) * pitch_ + (x / 4) * DxtBlockBytes(compression);
    int pixel = (y & 3) * 4 + (x & 3);
    uint32_t alpha = argb >> 24;
    if (compression == 2 || compression == 3) {
      uint8_t& pair = block[pixel / 2];
      int shift = (pixel & 1) * 4;
      pair = static_cast<uint8_t>((pair & ~(0xF << shift)) | (alpha >> 4) << shift);
    } else if (compression >= 4) {
      // Interpolated alpha: the first endpoint takes the alpha and the pixel points at it.
      block[0] = static_cast<uint8_t>(alpha);
      uint64_t indices = 0;
      for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
      indices &= ~(uint64_t{7} << (3 * pixel));
      for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
    }
    uint8_t* colour = compression == 1 ? block : block + 8;
    Store16(colour, ToR5G6B5(argb));
    colour[4 + pixel / 4] = static_cast<uint8_t>(colour[4 + pixel / 4] & ~(3 << ((pixel & 3) * 2)));
    return;
  }
  uint32_t bytesPerPixel = TextureFormatBitsPerPixel(formatCode_) / 8;
  uint8_t* p = bits_ + static_cast<ptrdiff_t>(y) * pitch_ + bytesPerPixel * static_cast<uint32_t>(x);
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (formatCode_) {
    case FORMAT_P8: *p = static_cast<uint8_t>(argb); break;
    case FORMAT_R8G8B8:
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
      break;
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8: std::memcpy(p, &argb, 4); break;
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4: Store16(p, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    case FORMAT_R5G6B5: Store16(p, ToR5G6B5(argb)); break;
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5: Store16(p, (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
    default: break;
  }
}

uint32_t DeviceTexture::GetPixel(int x, int y) const {
  if (!Locked() || !Inside(x, y)) return 0;
  if (formatCode_ == FORMAT_A16B16G16R16F || formatCode_ == FORMAT_A16B16G16R16) {
    float4 c = GetPixelFloat(x, y);
    return ToByte(c.w) << 24 | ToByte(c.x) << 16 | ToByte(c.y) << 8 | ToByte(c.z);
  }
  if (int compression = TextureFormatCompression(formatCode_)) {
    const uint8_t* block = bits_ + static_cast<ptrdiff_t>(y / 4) * pitch_ + (x / 4) * DxtBlockBytes(compression);
    return DecodeDxtPixel(compression, block, x, y);
  }
  uint32_t bytesPerPixel = TextureFormatBitsPerPixel(formatCode_) / 8;
  const uint8_t* p = bits_ + static_cast<ptrdiff_t>(y) * pitch_ + bytesPerPixel * static_cast<uint32_t>(x);
  uint32_t v;
  switch (formatCode_) {
    case FORMAT_R8G8B8: return 0xFF000000 | static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8: std::memcpy(&v, p, 4); return v;
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4:
      v = Load16(p);
      return (formatCode_ == FORMAT_A4R4G4B4 ? ((v >> 12) & 0xF) * 0x11 : 0xFF) << 24 | ((v >> 8) & 0xF) * 0x11 << 16 |
             ((v >> 4) & 0xF) * 0x11 << 8 | (v & 0xF) * 0x11;
    case FORMAT_R5G6B5: return ExpandR5G6B5(Load16(p));
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5:
      v = Load16(p);
      return (formatCode_ == FORMAT_X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0u) | Widen((v >> 10) & 0x1F, 5) << 16 |
             Widen((v >> 5) & 0x1F, 5) << 8 | Widen(v & 0x1F, 5);
    default: return 0;
  }
}

void DeviceTexture::SetPixelFloat(int x, int y, float r, float g, float b, float a) {
  if (formatCode_ != FORMAT_A16B16G16R16F && formatCode_ != FORMAT_A16B16G16R16) {
    SetPixel(x, y, ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b));
    return;
  }
  if (!Locked() || !Inside(x, y)) return;
  uint8_t* p = bits_ + static_cast<ptrdiff_t>(y) * pitch_ + 8 * x;
  const float values[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    // Full 16-bit range, so the device samples the value itself.
    uint32_t stored = formatCode_ == FORMAT_A16B16G16R16F
                          ? FloatToHalf(values[i])
                          : static_cast<uint32_t>(std::clamp(std::lround(values[i] * 65535.0f), 0L, 65535L));
    Store16(p + 2 * i, stored);
  }
}

float4 DeviceTexture::GetPixelFloat(int x, int y) const {
  if (formatCode_ != FORMAT_A16B16G16R16F && formatCode_ != FORMAT_A16B16G16R16) {
    uint32_t c = GetPixel(x, y);
    return float4(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f);
  }
  if (!Locked() || !Inside(x, y)) return float4();
  const uint8_t* p = bits_ + static_cast<ptrdiff_t>(y) * pitch_ + 8 * x;
  float values[4];
  for (int i = 0; i < 4; ++i) {
    uint16_t stored = Load16(p + 2 * i);
    values[i] = formatCode_ == FORMAT_A16B16G16R16F ? HalfToFloat(stored) : stored / 65535.0f;
  }
  return float4(values[0], values[1], values[2], values[3]);
}
