#include "platform/gfx/GfxTypes.h"

namespace platform {

GfxMatrix GfxMatrixProduct(const GfxMatrix& a, const GfxMatrix& b) {
  GfxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

}  // namespace platform
