#include "core/math/AABB.h"

#include <algorithm>

namespace {
// Ray limits of an axis the ray runs parallel to.
constexpr float kRayLimit = 1e24f;
}  // namespace

void AABB::AddPoint(const float3& p) {
  min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
  max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

void AABB::AddBox(const AABB& box) {
  AddPoint(box.min);
  AddPoint(box.max);
}

bool AABB::ContainsPoint(const float3& p) const {
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
         p.z <= max.z;
}

float3 AABB::ClampPoint(const float3& p) const {
  return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y),
          std::clamp(p.z, min.z, max.z)};
}

float AABB::DistanceToPoint(const float3& p) const { return (p - ClampPoint(p)).Length(); }

void AABB::GetBoundingSphere(float3& centre, float* radius) const {
  centre = (min + max) * 0.5f;
  if (radius) *radius = (max - min).Length() * 0.5f;
}

float AABB::IntersectRay(const float3& origin, const float3& direction, float3* normal) const {
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float entry = -kRayLimit;
  float exit = kRayLimit;
  int entryAxis = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float nearT, farT;
    if (d[axis] == 0.0f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return -1.0f;
      nearT = -kRayLimit;
      farT = kRayLimit;
    } else if (d[axis] > 0.0f) {
      nearT = (lo[axis] - o[axis]) / d[axis];
      farT = (hi[axis] - o[axis]) / d[axis];
    } else {
      nearT = (hi[axis] - o[axis]) / d[axis];
      farT = (lo[axis] - o[axis]) / d[axis];
    }
    if (farT < 0.0f) return -1.0f;  // the box lies behind the origin
    if (nearT > entry || axis == 0) {
      entry = nearT;
      entryAxis = axis;
    }
    exit = std::min(exit, farT);
  }
  if (entry > exit) return -1.0f;
  if (normal) {
    float n[3] = {0.0f, 0.0f, 0.0f};
    n[entryAxis] = d[entryAxis] >= 0.0f ? -1.0f : 1.0f;
    normal->Set(n[0], n[1], n[2]);
  }
  return entry > 0.0f ? entry : 0.0f;
}
