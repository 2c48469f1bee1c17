#include "FeatureTestKit.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace featuretest {

namespace {

using D3 = Double3;

double SegmentDistance(const D3& a, const D3& b, const D3& p) {
  D3 d = b - a;
  double len = d.Dot(d);
  double t = len > 0 ? std::clamp((p - a).Dot(d) / len, 0.0, 1.0) : 0.0;
  return (p - (a + d * t)).Length();
}

}  // namespace

float3 FeatureMaker::Unit() {
  for (;;) {
    float3 v = Point(1);
    float l = v.Length();
    if (l > 0.1f && l <= 1) return v / l;
  }
}

float3 FeatureMaker::Perpendicular(const float3& n) {
  for (;;) {
    float3 v = Unit();
    float3 p = v - n * n.Dot(v);
    if (p.Length() > 0.1f) return p.GetNormalized();
  }
}

PointFeature FeatureMaker::MakePoint() {
  PointFeature f;
  f.point = Point(1);
  return f;
}

SegmentFeature FeatureMaker::MakeSegment() {
  SegmentFeature f;
  f.points[0] = Point(1);
  f.points[1] = Point(1);
  float3 d = f.points[1] - f.points[0];
  f.normal = d.LengthSquared() > 1e-6f ? Perpendicular(d.GetNormalized()) : Unit();
  return f;
}

PolygonFeature FeatureMaker::MakePolygon() {
  int slot = nextPolygon_;
  nextPolygon_ ^= 1;
  PolygonFeature f;
  f.normal = Unit();
  float3 u = Perpendicular(f.normal), v = f.normal.Cross(u);
  float3 centre = Point(0.8f);
  float radius = Uniform(0.3f, 1.5f);
  int count = Integer(0, 9) == 0 ? Integer(13, 40) : Integer(2, 12);
  std::vector<float> angles;
  for (int i = 0; i < count; ++i) angles.push_back(Uniform(0, 6.2831853f));
  std::sort(angles.begin(), angles.end());
  // Decreasing angles about the normal run like a box face (flag 0); half
  // the polygons run the other way and get the flag.
  if (Integer(0, 1)) std::reverse(angles.begin(), angles.end());
  std::vector<float3>& vertices = vertices_[slot];
  vertices.clear();
  for (float angle : angles) vertices.push_back(centre + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle)));
  f.vertices = vertices.data();
  f.count = count;
  UpdatePolygonWinding(f);
  return f;
}

DiscFeature FeatureMaker::MakeDisc() {
  DiscFeature f;
  f.normal = Unit();
  f.centre = Point(1);
  f.radius = Uniform(0.2f, 1.5f);
  f.length = Uniform(0.5f, 3);
  return f;
}

const SupportFeature& FeatureMaker::Make(int kind) {
  int slot = next_[kind];
  next_[kind] ^= 1;
  switch (kind) {
    case FEATURE_POINT:
      return point_[slot] = MakePoint();
    case FEATURE_SEGMENT:
      return segment_[slot] = MakeSegment();
    case FEATURE_POLYGON:
      return polygon_[slot] = MakePolygon();
    default:
      return disc_[slot] = MakeDisc();
  }
}

void BoxFace::Set(const float3& centre, const float3 axes[3], const float3& half, const float3& direction) {
  float l[3] = {direction.Dot(axes[0]), direction.Dot(axes[1]), direction.Dot(axes[2])};
  int k = std::fabs(l[0]) >= std::fabs(l[1]) && std::fabs(l[0]) >= std::fabs(l[2]) ? 0
          : std::fabs(l[1]) >= std::fabs(l[2])                                  ? 1
                                                                                : 2;
  bool negative = l[k] < 0;
  float3 e[3] = {axes[0] * half.x, axes[1] * half.y, axes[2] * half.z};
  float3 f = negative ? centre - e[k] : centre + e[k];
  const float3 &ej = e[(k + 1) % 3], &em = e[(k + 2) % 3];
  corners[0] = f - ej - em;
  corners[1] = negative ? f + ej - em : f - ej + em;
  corners[2] = f + ej + em;
  corners[3] = negative ? f - ej + em : f + ej - em;
  polygon.normal = negative ? -axes[k] : axes[k];
  polygon.vertices = corners;
  polygon.count = 4;
  polygon.reversed = true;  // the finaliser overwrites it
  UpdatePolygonWinding(polygon);
}

void ExpectContacts(FeatureCollider collider, const SupportFeature& a, const SupportFeature& b, const float3& axis,
                    const float3& normal, const std::vector<ExpectedContact>& expected) {
  ContactGeom records[64];
  ContactBuffer out(records);
  int count = collider(a, b, axis, out);
  ASSERT_EQ(count, int(expected.size()));
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((records[i].position - expected[size_t(i)].position).Length(), 0, 1e-5f);
    EXPECT_NEAR(records[i].depth, expected[size_t(i)].depth, 1e-5f);
    EXPECT_EQ(records[i].normal, normal);
  }
}

double DistanceToPoint(const PointFeature& f, const float3& p) { return (D3(p) - D3(f.point)).Length(); }

double DistanceToSegment(const float3& a, const float3& b, const float3& p) { return SegmentDistance(a, b, p); }

double DistanceToPolygon(const PolygonFeature& f, const float3& p) {
  D3 n = D3(f.normal).Unit();
  D3 q = p;
  double height = (q - D3(f.vertices[0])).Dot(n);
  D3 inPlane = q - n * height;
  // Inside every edge (by the polygon's own winding): the plane distance.
  bool inside = f.count >= 3;
  double edge = 1e300;
  for (int i = 0; i < f.count; ++i) {
    D3 a = f.vertices[i == 0 ? f.count - 1 : i - 1], b = f.vertices[i];
    D3 outward = n.Cross(b - a) * (f.reversed ? -1.0 : 1.0);
    if ((inPlane - a).Dot(outward) > 0) inside = false;
    edge = std::min(edge, SegmentDistance(a, b, q));
  }
  return inside ? std::fabs(height) : edge;
}

double DistanceToDisc(const DiscFeature& f, const float3& p) {
  D3 n = f.normal, offset = D3(p) - D3(f.centre);
  double height = offset.Dot(n);
  double radial = (offset - n * height).Length();
  double outside = std::max(radial - f.radius, 0.0);
  return std::sqrt(height * height + outside * outside);
}

double DistanceToCappedCylinder(const DiscFeature& f, const float3& p) {
  D3 n = f.normal, offset = D3(p) - D3(f.centre);
  double height = offset.Dot(n);  // 0 at the cap, -length at the bottom
  double radial = (offset - n * height).Length();
  double toSide = std::fabs(radial - f.radius), toCaps = std::min(std::fabs(height), std::fabs(height + f.length));
  double inHeight = std::max({height, -f.length - height, 0.0});
  double inRadius = std::max(radial - f.radius, 0.0);
  if (height <= 0 && height >= -f.length && radial <= f.radius) return std::min(toSide, toCaps);
  return std::sqrt(inHeight * inHeight + inRadius * inRadius);
}

double DistanceToFeature(const SupportFeature& f, const float3& p) {
  switch (f.kind) {
    case FEATURE_POINT:
      return DistanceToPoint(static_cast<const PointFeature&>(f), p);
    case FEATURE_SEGMENT: {
      const auto& s = static_cast<const SegmentFeature&>(f);
      return DistanceToSegment(s.points[0], s.points[1], p);
    }
    case FEATURE_POLYGON:
      return DistanceToPolygon(static_cast<const PolygonFeature&>(f), p);
    case FEATURE_DISC:
      return DistanceToDisc(static_cast<const DiscFeature&>(f), p);
    default:
      return 1e300;
  }
}

}  // namespace featuretest
