#include "core/math/Vector.h"

float3 MakePerpendicularUnit(const float3& v) {
  float xz = v.x * v.x + v.z * v.z;
  float yz = v.y * v.y + v.z * v.z;
  // The usual choice picks the plane away from x; when that plane holds none
  // of v (v along x but short of unit length) the other one does.
  if ((std::fabs(v.x) >= 0.9f || yz == 0.0f) && xz != 0.0f) {
    float length = std::sqrt(xz);
    return {-v.z / length, 0.0f, v.x / length};
  }
  if (yz != 0.0f) {
    float length = std::sqrt(yz);
    return {0.0f, v.z / length, -v.y / length};
  }
  return {0.0f, 0.0f, 1.0f};
}

void PlaneSpace(const float3& n, float3& p, float3& q) {
  if (std::fabs(n.z) <= 0.7071f) {
    float a = n.x * n.x + n.y * n.y;
    if (a == 0.0f) {  // n is zero (or along z without being unit length)
      p = {1.0f, 0.0f, 0.0f};
      q = {0.0f, 1.0f, 0.0f};
      return;
    }
    float k = 1.0f / std::sqrt(a);
    p = {-n.y * k, n.x * k, 0.0f};
    q = {-n.z * p.y, n.z * p.x, a * k};
  } else {
    float a = n.y * n.y + n.z * n.z;
    float k = 1.0f / std::sqrt(a);
    p = {0.0f, -n.z * k, n.y * k};
    q = {a * k, -n.x * p.z, n.x * p.y};
  }
}
