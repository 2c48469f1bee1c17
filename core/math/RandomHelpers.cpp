#include "core/math/RandomHelpers.h"

#include "core/Random.h"

float RandomUnit() { return float(NextRandom() / 32767.0); }

float RandomScaled(float max) { return float(double(float(NextRandom()) * max) / 32767.0); }

float RandomRange(float min, float max) {
  return float(min + double((max - min) * float(NextRandom())) / 32767.0);
}
