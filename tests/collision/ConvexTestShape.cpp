#include "ConvexTestShape.h"

#include <algorithm>
#include <cfloat>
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

namespace {

// The distance from a point inside an ellipsoid (its own frame, radii e) to
// the surface. The nearest surface point is x_i = e_i^2 y_i / (e_i^2 + t)
// for the root t in (-e_min^2, 0] of sum (e_i y_i / (e_i^2 + t))^2 = 1, a
// decreasing convex function there: Newton from the left of the root climbs
// to it without overshooting. Where the point lies in the plane across the
// shortest radius (its part there zero) and the sum stays below 1 up to
// -e_min^2, the nearest point leaves that plane (t = -e_min^2).
double EllipsoidInsideDistance(const double e[3], const double y[3]) {
  int shortest = 0;
  for (int i = 1; i < 3; ++i)
    if (e[i] < e[shortest]) shortest = i;
  double floor = -e[shortest] * e[shortest];
  auto sum = [&](double t, double* slope) {
    double f = 0.0, df = 0.0;
    for (int i = 0; i < 3; ++i) {
      if (y[i] == 0.0) continue;
      double r = e[i] * y[i] / (e[i] * e[i] + t);
      f += r * r;
      df -= 2.0 * r * r / (e[i] * e[i] + t);
    }
    if (slope) *slope = df;
    return f;
  };
  double t = floor;
  bool flat = true;
  for (int i = 0; i < 3; ++i)
    if (y[i] != 0.0 && e[i] * e[i] + floor <= 0.0) {
      flat = false;
      t = std::max(t, -e[i] * e[i] + e[i] * std::fabs(y[i]));
    }
  double x[3];
  if (flat && sum(floor, nullptr) <= 1.0) {
    double rest = 1.0;
    for (int i = 0; i < 3; ++i) {
      if (i == shortest) continue;
      x[i] = y[i] == 0.0 ? 0.0 : e[i] * e[i] * y[i] / (e[i] * e[i] + floor);
      rest -= (x[i] / e[i]) * (x[i] / e[i]);
    }
    x[shortest] = e[shortest] * std::sqrt(std::max(rest, 0.0));
  } else {
    for (int iteration = 0; iteration < 64; ++iteration) {
      double slope = 0.0;
      double f = sum(t, &slope) - 1.0;
      if (!(f > 0.0) || !(slope < 0.0)) break;
      double next = t - f / slope;
      if (!(next > t)) break;
      t = std::min(next, 0.0);
    }
    for (int i = 0; i < 3; ++i) x[i] = e[i] * e[i] * y[i] / (e[i] * e[i] + t);
  }
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) d2 += (x[i] - y[i]) * (x[i] - y[i]);
  return std::sqrt(d2);
}

}  // namespace

float ConvexTestShape::GetPointDepth(const float3& point, float3* normalOut) {
  if (normalOut) *normalOut = float3(1, 0, 0);
  float3 offset = point - GetWorldPos();
  float3 local(offset.Dot(axes[0]), offset.Dot(axes[1]), offset.Dot(axes[2]));
  switch (kind) {
    case BOX:
      return std::fmin(extents.x - std::fabs(local.x),
                       std::fmin(extents.y - std::fabs(local.y), extents.z - std::fabs(local.z)));
    case ELLIPSOID: {
      const double e[3] = {extents.x, extents.y, extents.z};
      const double y[3] = {local.x, local.y, local.z};
      double scaled = 0.0;
      for (int i = 0; i < 3; ++i) scaled += (y[i] / e[i]) * (y[i] / e[i]);
      // Outside: a negative value (the depth's sign is all that counts there).
      if (scaled > 1.0) return float(1.0 - scaled);
      return float(EllipsoidInsideDistance(e, y));
    }
    case HULL:
      break;
  }
  if (planes.empty()) BuildHullPlanes();
  float depth = FLT_MAX;
  for (const Plane& plane : planes) depth = std::fmin(depth, plane.offset - plane.normal.Dot(local));
  return depth;
}

void ConvexTestShape::BuildHullPlanes() {
  // Every plane through three points with all points on its inner side.
  planes.clear();
  float slack = 1e-5f * GetBoundRadius();
  size_t n = points.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        float3 normal = (points[j] - points[i]).Cross(points[k] - points[i]);
        if (!(normal.Length() > 0.0f)) continue;
        normal = normal.GetNormalized();
        float offset = normal.Dot(points[i]);
        float above = -FLT_MAX, below = FLT_MAX;
        for (const float3& p : points) {
          above = std::fmax(above, normal.Dot(p) - offset);
          below = std::fmin(below, normal.Dot(p) - offset);
        }
        if (above <= slack) planes.push_back({normal, offset + std::fmax(above, 0.0f)});
        else if (below >= -slack) planes.push_back({-normal, -offset - std::fmin(below, 0.0f)});
      }
}
