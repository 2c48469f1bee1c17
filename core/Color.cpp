#include "core/Color.h"

#include <algorithm>

namespace {

uint32_t ToByte(float component) {
  double scaled = component * 255.0;
  // Clamp before converting: out-of-range and NaN conversions are undefined.
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return uint32_t(scaled);
}

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

}  // namespace

uint32_t ColorToARGB(float r, float g, float b, float a) {
  return ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}

float4 ARGBToColor(uint32_t argb) {
  return {float(Channel(argb, 16) / 255.0), float(Channel(argb, 8) / 255.0),
          float(Channel(argb, 0) / 255.0), float(Channel(argb, 24) / 255.0)};
}

uint16_t ARGBToRGB565(uint32_t argb) {
  return uint16_t((Channel(argb, 16) >> 3) << 11 | (Channel(argb, 8) >> 2) << 5 |
                  Channel(argb, 0) >> 3);
}

uint32_t RGB555ToARGB(uint16_t rgb) {
  uint32_t r = (rgb >> 10) & 0x1Fu, g = (rgb >> 5) & 0x1Fu, b = rgb & 0x1Fu;
  return 0xFF000000u | r << 19 | g << 11 | b << 3;
}

uint32_t RGB565ToARGB(uint16_t rgb) {
  uint32_t r = (rgb >> 11) & 0x1Fu, g = (rgb >> 5) & 0x3Fu, b = rgb & 0x1Fu;
  return 0xFF000000u | r << 19 | g << 10 | b << 3;
}

uint32_t ARGB4444ToARGB(uint16_t argb) {
  uint32_t a = (argb >> 12) & 0xFu, r = (argb >> 8) & 0xFu, g = (argb >> 4) & 0xFu,
           b = argb & 0xFu;
  return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | b * 17;
}

uint32_t LerpARGB(uint32_t c0, uint32_t c1, int t) {
  // A weight outside 0..256 would carry one channel into the next.
  uint32_t w0 = uint32_t(std::clamp(t, 0, 256));
  uint32_t w1 = 256 - w0;
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    result |= ((Channel(c0, shift) * w0 + Channel(c1, shift) * w1) >> 8) << shift;
  return result;
}

void LerpColor(float4& out, const float4& a, const float4& b, float t) {
  float u = 1.0f - t;
  out = {a.x * t + b.x * u, a.y * t + b.y * u, a.z * t + b.z * u, a.w * t + b.w * u};
}

uint32_t ModulateARGB(uint32_t c0, uint32_t c1) {
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    result |= (Channel(c0, shift) * Channel(c1, shift) / 255) << shift;
  return result;
}

uint32_t AddARGBSaturated(uint32_t c0, uint32_t c1) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= std::min(Channel(c0, shift) + Channel(c1, shift), 255u) << shift;
  return result;
}
