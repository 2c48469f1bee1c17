#include "core/math/Intersection.h"

#include <cmath>

float RayTriangleIntersect(const float3& origin, const float3& direction, const float3& a,
                           const float3& b, const float3& c) {
  float3 e1 = b - a;
  float3 e2 = c - a;
  float3 p = direction.Cross(e2);
  float det = e1.Dot(p);
  if (!(det < 0.0f)) return kNoHit;  // also the ray in the plane, and NaN input
  float inverse = 1.0f / det;
  float3 toOrigin = origin - a;
  float u = toOrigin.Dot(p) * inverse;
  if (u < 0.0f || u > 1.0f) return kNoHit;
  float3 q = toOrigin.Cross(e1);
  float w = direction.Dot(q) * inverse;
  if (w < 0.0f || u + w > 1.0f) return kNoHit;
  return e2.Dot(q) * inverse;
}

float SegmentTriangleIntersect(const float3& origin, const float3& direction, const float3& a,
                               const float3& b, const float3& c, bool* front) {
  float3 e1 = b - a;
  float3 e2 = c - a;
  float3 p = direction.Cross(e2);
  float det = e1.Dot(p);
  if (!(std::fabs(det) >= 1e-5f)) return kNoHit;
  float3 toOrigin = origin - a;
  float u = toOrigin.Dot(p) / det;
  if (u < 0.0f || u > 1.0f) return kNoHit;
  float3 q = toOrigin.Cross(e1);
  float w = direction.Dot(q) / det;
  if (w < 0.0f || u + w > 1.0f) return kNoHit;
  if (front) *front = det > 0.0f;
  return e2.Dot(q) / det;
}

float RaySphereIntersect(const float3& origin, const float3& direction, const float3& centre,
                         float radius, float3* normal) {
  float3 m = origin - centre;
  float mm = m.LengthSquared();
  float rr = radius * radius;
  if (mm <= rr) {
    if (normal) *normal = m.GetNormalized();
    return 0.0f;
  }
  float a = direction.Dot(direction);
  if (a == 0.0f) return kNoHit;  // a ray that goes nowhere cannot reach the sphere
  float b = direction.Dot(m);
  float disc = b * b - (mm - rr) * a;
  if (disc < 0.0f) return kNoHit;
  float t = (-b - std::sqrt(disc)) / a;
  if (normal) *normal = (origin + direction * t - centre).GetNormalized();
  return t;
}

bool IntersectLines2D(const float2& p, const float2& dp, const float2& q, const float2& dq, float& s,
                      float& t) {
  float cross = dp.y * dq.x - dp.x * dq.y;
  if (cross == 0.0f) return false;
  float2 r = q - p;
  s = (r.y * dq.x - r.x * dq.y) / cross;
  t = (r.y * dp.x - r.x * dp.y) / cross;
  return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}
