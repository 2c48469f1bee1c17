#include "core/math/ViewFrustum.h"

#include <cmath>

void ViewFrustum::SetAngles(float horizontal, float vertical) {
  const float degreesToRadians = 0.017453292f;
  float h = horizontal * degreesToRadians * 0.5f;
  float v = vertical * degreesToRadians * 0.5f;
  float cosH = std::cos(h), sinH = std::sin(h);
  float cosV = std::cos(v), sinV = std::sin(v);
  left.Set(-cosH, 0.0f, -sinH);
  right.Set(cosH, 0.0f, -sinH);
  top.Set(0.0f, cosV, -sinV);
  bottom.Set(0.0f, -cosV, -sinV);
}

int ViewFrustum::ClassifyPoint(const float3& p) const {
  int mask = 0;
  if (left.Dot(p) > 0.0f) mask |= 1;
  if (right.Dot(p) > 0.0f) mask |= 2;
  if (top.Dot(p) > 0.0f) mask |= 4;
  if (bottom.Dot(p) > 0.0f) mask |= 8;
  return mask;
}

int ViewFrustum::ClassifySphere(const float3& centre, float radius) const {
  const float distances[4] = {left.Dot(centre), right.Dot(centre), top.Dot(centre),
                              bottom.Dot(centre)};
  bool centreOutside = false;
  bool whollyInside = true;
  for (float d : distances) {
    if (d > radius) return 0;
    if (d > 0.0f) centreOutside = true;
    if (!(d < -radius)) whollyInside = false;
  }
  if (centreOutside) return 1;
  return whollyInside ? 3 : 2;
}
