#include "ConvexTestShape.h"

#include <cmath>

ConvexTestShape::ConvexTestShape(Kind shapeKind, const float3& shapeExtents, int type)
    : CollisionVolume(type), kind(shapeKind), extents(shapeExtents) {
  UpdateActiveFlags();
}

float ConvexTestShape::GetBoundRadius() {
  if (kind != HULL) return kind == BOX ? extents.Length() : std::fmax(extents.x, std::fmax(extents.y, extents.z));
  float radius = 0.0f;
  for (const float3& p : points) radius = std::fmax(radius, p.Length());
  return radius;
}

float3 ConvexTestShape::LocalSupport(const float3& d) const {
  switch (kind) {
    case BOX:
      return {d.x < 0 ? -extents.x : extents.x, d.y < 0 ? -extents.y : extents.y, d.z < 0 ? -extents.z : extents.z};
    case ELLIPSOID: {
      float3 scaled(d.x * extents.x, d.y * extents.y, d.z * extents.z);
      float length = scaled.Length();
      if (length == 0.0f) return {};
      return float3(scaled.x * extents.x, scaled.y * extents.y, scaled.z * extents.z) / length;
    }
    case HULL:
      break;
  }
  float3 best = points.front();
  float bestDot = best.Dot(d);
  for (const float3& p : points) {
    float dot = p.Dot(d);
    if (dot > bestDot) {
      best = p;
      bestDot = dot;
    }
  }
  return best;
}

float3 ConvexTestShape::GetSupportPoint(const float3& d) {
  float3 local = LocalSupport(float3(d.Dot(axes[0]), d.Dot(axes[1]), d.Dot(axes[2])));
  return GetWorldPos() + axes[0] * local.x + axes[1] * local.y + axes[2] * local.z;
}

float ConvexTestShape::GetSupportDistance(const float3& d) { return GetSupportPoint(d).Dot(d); }

const SupportFeature* ConvexTestShape::GetSupportFeature(const float3& direction) {
  if (!hasFeature) return nullptr;
  PointFeature& record = feature[nextFeature];
  nextFeature ^= 1;
  record.point = GetSupportPoint(direction);
  return &record;
}
