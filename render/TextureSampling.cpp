#include "render/TextureSampling.h"

#include <algorithm>
#include <cmath>

#include "core/Color.h"
#include "render/device/DeviceTexture.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

bool Readable(const DeviceTexture* texture) {
  if (!texture || !texture->IsLocked()) return false;
  const int2 size = texture->GetSize();
  return size.x > 0 && size.y > 0;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// The four texel addresses around (u, v) in the order upper left, upper right,
// lower right, lower left, and the fractions towards the right and down.
struct Footprint {
  PixelCoord texels[4];
  float fx = 0.0f, fy = 0.0f;
};

Footprint FootprintAt(const DeviceTexture* texture, float u, float v, uint8_t border) {
  const float2 p = texture->UVToPixelF(Finite(u), Finite(v));
  // Huge coordinates still land far outside the image, never overflow an int.
  const float x = std::clamp(p.x, -1.0e9f, 1.0e9f), y = std::clamp(p.y, -1.0e9f, 1.0e9f);
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const int x0 = int(fx0), y0 = int(fy0), x1 = int(std::ceil(x)), y1 = int(std::ceil(y));
  Footprint f;
  f.texels[0] = {x0, y0, border};
  f.texels[1] = {x1, y0, border};
  f.texels[2] = {x1, y1, border};
  f.texels[3] = {x0, y1, border};
  f.fx = x - fx0;
  f.fy = y - fy0;
  return f;
}

// The weight of the first of two colours, 0..256, for a fraction towards the second.
int FirstWeight(float fraction) { return int(std::lround((1.0f - fraction) * 256.0f)); }

}  // namespace

bool ClampPixelCoord(const DeviceTexture* texture, PixelCoord& coord) {
  const int2 size = texture ? texture->GetSize() : int2(0, 0);
  const int32_t x = std::clamp(coord.x, 0, std::max(size.x - 1, 0));
  const int32_t y = std::clamp(coord.y, 0, std::max(size.y - 1, 0));
  const bool changed = x != coord.x || y != coord.y;
  coord.x = x;
  coord.y = y;
  return changed;
}

float4& FetchTexelFloat(float4& out, const DeviceTexture* texture, PixelCoord coord) {
  if (!Readable(texture) || (ClampPixelCoord(texture, coord) && !coord.border)) {
    out = float4(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
  }
  out = texture->GetPixelFloat(coord.x, coord.y);
  return out;
}

uint32_t SampleImageBilinearARGB(const DeviceTexture* texture, float u, float v) {
  if (!Readable(texture)) return kBlack;
  Footprint f = FootprintAt(texture, u, v, 1);
  uint32_t c[4];
  for (int i = 0; i < 4; ++i) {
    ClampPixelCoord(texture, f.texels[i]);
    c[i] = texture->GetPixel(f.texels[i].x, f.texels[i].y);
  }
  const int wx = FirstWeight(f.fx);
  const uint32_t upper = LerpARGB(c[0], c[1], wx);
  const uint32_t lower = LerpARGB(c[3], c[2], wx);
  return LerpARGB(upper, lower, FirstWeight(f.fy));
}

float4& SampleImageBilinear(float4& out, const DeviceTexture* texture, float u, float v, bool clampToEdge) {
  if (!Readable(texture)) {
    out = float4(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
  }
  const Footprint f = FootprintAt(texture, u, v, clampToEdge ? 1 : 0);
  float4 c[4];
  for (int i = 0; i < 4; ++i) FetchTexelFloat(c[i], texture, f.texels[i]);
  float4 upper, lower;
  LerpColor(upper, c[0], c[1], 1.0f - f.fx);
  LerpColor(lower, c[3], c[2], 1.0f - f.fx);
  LerpColor(out, upper, lower, 1.0f - f.fy);
  return out;
}
