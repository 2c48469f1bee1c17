#pragma once
// Bilinear reads of a locked DeviceTexture at a texture coordinate, for the
// editor's tools that carry texture colours over to light-map texels. The
// coordinate wraps into the texture (UVToPixelF: texel centres at whole
// pixel numbers); the four texels around it are blended by the fractions,
// each fetched with its coordinate clamped into the image.
//
// A null, empty (no width or height) or unlocked texture reads as black: the
// ARGB sampler gives 0xFF000000 and the float sampler (0, 0, 0, 0). A NaN or
// infinite coordinate counts as 0. Main thread only.
#include <cstdint>

#include "core/math/Vector.h"

class DeviceTexture;

// A texel address; border set: clamp to the edge texel, clear: outside the
// image counts as transparent black.
struct PixelCoord {
  int32_t x = 0;
  int32_t y = 0;
  uint8_t border = 1;
};

// Clamps x into [0, width - 1] and y into [0, height - 1] of the texture's size;
// true when either had to change.
bool ClampPixelCoord(const DeviceTexture* texture, PixelCoord& coord);
// The texel's float colour (r, g, b, a) at the clamped coordinate; (0, 0, 0, 0)
// when it was clamped and the border flag is clear.
float4& FetchTexelFloat(float4& out, const DeviceTexture* texture, PixelCoord coord);

// Bilinear ARGB colour; alpha is always 255.
uint32_t SampleImageBilinearARGB(const DeviceTexture* texture, float u, float v);
// Bilinear float colour; clampToEdge clear makes the area outside the image
// transparent black, so samples near the edge fade towards it.
float4& SampleImageBilinear(float4& out, const DeviceTexture* texture, float u, float v, bool clampToEdge = true);
