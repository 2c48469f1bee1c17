#pragma once
// Random support features for the collider property tests, and
// double-precision distances of a point from each kind of feature.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/narrowphase/SupportFeature.h"

namespace featuretest {

// A float3 widened to double for reference arithmetic.
struct Double3 {
  double x, y, z;
  Double3(const float3& v) : x(v.x), y(v.y), z(v.z) {}
  Double3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
  Double3 operator+(const Double3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Double3 operator-(const Double3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Double3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const Double3& o) const { return x * o.x + y * o.y + z * o.z; }
  Double3 Cross(const Double3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
  Double3 Unit() const { return *this * (1.0 / Length()); }
};

struct ExpectedContact {
  float3 position;
  float depth;
};
// Runs the collider on a roomy buffer and checks its contacts in order, all
// with the given normal (positions and depths within 1e-5).
void ExpectContacts(FeatureCollider collider, const SupportFeature& a, const SupportFeature& b, const float3& axis,
                    const float3& normal, const std::vector<ExpectedContact>& expected);

// Owns the vertices of the polygon features it hands out.
class FeatureMaker {
 public:
  explicit FeatureMaker(unsigned seed) : rng_(seed) {}

  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng_); }
  int Integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  float3 Point(float range) { return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
  float3 Unit();
  // A unit vector perpendicular to the unit n.
  float3 Perpendicular(const float3& n);

  PointFeature MakePoint();
  // The normal is a unit vector across the edge.
  SegmentFeature MakeSegment();
  // A convex polygon on a circle (2 to 12 vertices, now and then up to 40),
  // in either winding, finalised by UpdatePolygonWinding.
  PolygonFeature MakePolygon();
  DiscFeature MakeDisc();
  const SupportFeature& Make(int kind);

 private:
  std::mt19937 rng_;
  PointFeature point_[2];
  SegmentFeature segment_[2];
  PolygonFeature polygon_[2];
  DiscFeature disc_[2];
  std::vector<float3> vertices_[2];
  int nextPolygon_ = 0;
  int next_[5] = {};
};

// A box's face polygon as a box hands it out: the face that faces the
// direction most (ties to the lower axis, a zero component to the positive
// face), corners in the box's order, finalised by UpdatePolygonWinding.
struct BoxFace {
  BoxFace() = default;
  // A copy's polygon points at the copy's own corners.
  BoxFace(const BoxFace& other) { *this = other; }
  BoxFace& operator=(const BoxFace& other) {
    std::copy(other.corners, other.corners + 4, corners);
    polygon = other.polygon;
    polygon.vertices = corners;
    return *this;
  }

  float3 corners[4];
  PolygonFeature polygon;
  void Set(const float3& centre, const float3 axes[3], const float3& half, const float3& direction);
};

double DistanceToPoint(const PointFeature& f, const float3& p);
double DistanceToSegment(const float3& a, const float3& b, const float3& p);
// From the polygon's region (its interior counts).
double DistanceToPolygon(const PolygonFeature& f, const float3& p);
// From the disc's region.
double DistanceToDisc(const DiscFeature& f, const float3& p);
// From the surface of the disc's capped cylinder (cap, side or bottom).
double DistanceToCappedCylinder(const DiscFeature& f, const float3& p);
double DistanceToFeature(const SupportFeature& f, const float3& p);

}  // namespace featuretest
