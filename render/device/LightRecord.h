#pragma once
// The light description SetLight takes and GetLight gives back (11 words).
#include <cstdint>

#include "core/math/Vector.h"

enum LightType : int32_t { LIGHT_POINT = 0, LIGHT_SPOT = 1, LIGHT_DIRECTIONAL = 2, LIGHT_AMBIENT = 3 };

enum LightFlag : uint32_t { LIGHT_HAS_DIFFUSE = 0x1, LIGHT_HAS_SPECULAR = 0x2 };

struct LightRecord {
  int32_t type = LIGHT_POINT;
  uint32_t colour = 0;  // 0xAARRGGBB
  uint32_t flags = 0;   // LightFlag bits
  float range = 0;
  float angle = 0;      // spot cone, degrees
  float3 position{0, 0, 0};
  float3 direction{0, 0, 0};
};
