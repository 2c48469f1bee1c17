#pragma once
// Axis-aligned boxes: minimum x, y, z then maximum x, y, z. Bounds are
// inclusive. A default box is the single point at the origin; grow it with
// AddPoint/AddBox after Set-ting it to a first point.
#include <type_traits>

#include "core/math/Vector.h"

struct AABB {
  float3 min;
  float3 max;

  void Set(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    min.Set(minX, minY, minZ);
    max.Set(maxX, maxY, maxZ);
  }

  void AddPoint(const float3& p);
  void AddBox(const AABB& box);
  bool ContainsPoint(const float3& p) const;
  // p with each coordinate clamped into [min, max].
  float3 ClampPoint(const float3& p) const;
  // 0 inside, else the distance to the nearest point of the box.
  float DistanceToPoint(const float3& p) const;
  // The centre, and (when radius is not null) half the diagonal.
  void GetBoundingSphere(float3& centre, float* radius) const;

  // Slab test of the ray origin + t direction. Returns the entry distance t,
  // 0 when the origin lies inside, or -1 on a miss. With a normal asked for,
  // it is the outward normal of the entry face: on the entry axis -1 when the
  // direction there is >= 0, else +1, and 0 on the other axes.
  float IntersectRay(const float3& origin, const float3& direction, float3* normal = nullptr) const;
};

static_assert(sizeof(AABB) == 24);
static_assert(std::is_trivially_copyable_v<AABB> && std::is_standard_layout_v<AABB>);
