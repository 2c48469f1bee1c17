#include "core/math/Noise.h"

#include <cmath>
#include <cstdint>

namespace {

// The value at the integer k, in (-1, 1].
float Value(uint32_t k) {
  uint32_t m = (k << 13) ^ k;
  uint32_t h = m * (m * m * 15731u + 789221u) - 771171059u;
  return float(1.0 - double(h & 0x7FFFFFFFu) / 1073741824.0);
}

// floor(x) wrapped into 32 bits. Past 2^63 (and for NaN) the cast would be
// undefined; such floats are whole numbers whose low 32 bits are zero anyway.
uint32_t WrappedFloor(float floorX) {
  if (!(std::fabs(floorX) < 9.2233720e18f)) return 0;
  return uint32_t(int64_t(floorX));
}

}  // namespace

float Noise1D(float x) {
  float floorX = std::floor(x);
  uint32_t n = WrappedFloor(floorX);
  float fraction = x - floorX;
  return Value(n) * (1.0f - fraction) + Value(n + 1u) * fraction;
}

float PerlinNoise1D(float x, int octaves, float persistence) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  for (int octave = 0; octave < octaves; ++octave) {
    sum += Noise1D(x) * amplitude;
    x *= 2.0f;
    amplitude *= persistence;
  }
  return sum;
}
