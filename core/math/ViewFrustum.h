#pragma once
// The four side planes of a camera's view volume, all through the eye at the
// origin, the eye looking along +Z. Each plane is kept as its outward normal;
// a point p is inside a plane when dot(normal, p) <= 0. There are no near and
// far planes: callers test depth themselves.
#include <type_traits>

#include "core/math/Vector.h"

struct ViewFrustum {
  float3 left;
  float3 right;
  float3 top;
  float3 bottom;

  // Full horizontal and vertical opening angles in degrees.
  void SetAngles(float horizontal, float vertical);
  // Bits 1, 2, 4, 8 for each of left, right, top, bottom that p lies outside
  // of; 0 means inside all four.
  int ClassifyPoint(const float3& p) const;
  // 0 wholly outside some plane, 1 centre outside a plane but the sphere
  // reaching in, 2 centre inside but the sphere crossing a plane, 3 wholly
  // inside all four.
  int ClassifySphere(const float3& centre, float radius) const;
};

static_assert(sizeof(ViewFrustum) == 48);
static_assert(std::is_trivially_copyable_v<ViewFrustum>);
