#pragma once
// Colour conversions between the float form (r, g, b, a in 0..1, as a float4
// x, y, z, w: shaders, lights, properties) and the packed 32-bit 0xAARRGGBB
// form (COLOR properties, vertex colours, texels), the 16-bit texel forms, and
// per-channel blends. All pure and cheap.
#include <cstdint>

#include "core/math/Vector.h"

// Each component times 255, truncated toward zero, clamped to 0..255 (NaN
// gives 0), packed as 0xAARRGGBB.
uint32_t ColorToARGB(float r, float g, float b, float a);
// Each channel divided by 255, as (r, g, b, a).
float4 ARGBToColor(uint32_t argb);

// The top 5, 6 and 5 bits of red, green, blue; alpha dropped.
uint16_t ARGBToRGB565(uint32_t argb);
// X1R5G5B5 and R5G6B5 to 32 bits: each field at the top of its byte, low bits
// zero, alpha 0xFF.
uint32_t RGB555ToARGB(uint16_t rgb);
uint32_t RGB565ToARGB(uint16_t rgb);
// A4R4G4B4 to 32 bits: each nibble times 17 (0xF becomes 0xFF), alpha too.
uint32_t ARGB4444ToARGB(uint16_t argb);

// Per red, green, blue: (c0 t + c1 (256 - t)) >> 8, so t = 256 gives c0 and
// t = 0 gives c1; t is clamped into 0..256. Alpha 0xFF.
uint32_t LerpARGB(uint32_t c0, uint32_t c1, int t);
// a t + b (1 - t) per component, alpha included.
void LerpColor(float4& out, const float4& a, const float4& b, float t);
// Per red, green, blue: c0 c1 / 255 (integer division). Alpha 0xFF.
uint32_t ModulateARGB(uint32_t c0, uint32_t c1);
// Per channel, alpha included: c0 + c1, at most 255, so that no channel
// carries into the next.
uint32_t AddARGBSaturated(uint32_t c0, uint32_t c1);
