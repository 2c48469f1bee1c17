#pragma once
// An exact reference, in double, for the deepest penetration of a convex
// polytope P and a shape Q grown by a radius, where Q is a point (a sphere),
// a segment (a capsule) or another polytope (a box, a convex mesh):
// - where P and Q themselves overlap, the depth is the radius plus their
//   least overlap over the separating axes of the two (the face normals of
//   each, and the cross products of their edges, or of the segment with P's
//   edges); its axis is the normal;
// - where they do not, the depth is the radius less their distance, along
//   the line of their closest points (a point or segment Q only: two
//   polytopes apart with no radius simply do not overlap).
// The normal runs from P towards Q. The runner-up is the least overlap along
// a candidate axis more than a given angle from the normal (infinite where
// the answer is a closest-points line): where it is not 5% deeper than the
// depth, the least-penetration axis is not unique.
#include <utility>
#include <vector>

#include "core/math/Vector.h"

struct Vec3d {
  double x = 0, y = 0, z = 0;
  Vec3d() = default;
  Vec3d(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit Vec3d(const float3& v) : x(v.x), y(v.y), z(v.z) {}
  Vec3d operator+(const Vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3d operator-() const { return {-x, -y, -z}; }
  Vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3d Cross(const Vec3d& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const;
};

// The angle between two directions, from the cross and dot products.
double AngleBetween(const Vec3d& a, const Vec3d& b);

// A convex polytope in world terms, from its corners and outward triangles.
struct RefPolytope {
  std::vector<Vec3d> points;
  std::vector<int3> triangles;
  std::vector<Vec3d> normals;  // one per triangle, outward
  std::vector<std::pair<int, int>> edges;

  // local points placed at centre with the given world axes (rows: where
  // each local axis points).
  static RefPolytope Make(const std::vector<float3>& local, const std::vector<int3>& triangles, const Vec3d& centre,
                          const Vec3d axes[3]);
  // A box of the given half sizes.
  static RefPolytope Box(const float3& half, const Vec3d& centre, const Vec3d axes[3]);
  double Support(const Vec3d& d) const;
  // The point of the polytope nearest to p (p itself inside).
  Vec3d Nearest(const Vec3d& p) const;
  // Whether segment a-b meets the polytope.
  bool Meets(const Vec3d& a, const Vec3d& b) const;
};

// Q: a point (a == b), a segment a-b, or a polytope; grown by radius.
struct RefShape {
  const RefPolytope* polytope = nullptr;
  Vec3d a, b;
  double radius = 0.0;
};

struct RefPenetration {
  double depth = 0.0;
  double runnerUp = 0.0;
  Vec3d normal;
};

RefPenetration ExactPenetration(const RefPolytope& p, const RefShape& q, double apartRadians);

// The same for two shapes known by their support functions only (h(d): the
// farthest extent along the unit d, in double): the least of
// hA(n) + hB(-n) over unit directions n (from A towards B), found by a dense
// sweep of the sphere and a pattern search from the best directions of the
// sweep. The runner-up is the least found more than apartRadians away.
using SupportExtent = double (*)(const void* shape, const Vec3d& direction);
// Extra starting directions (the answers to check, say) may be given.
RefPenetration NumericPenetration(SupportExtent hA, const void* a, SupportExtent hB, const void* b,
                                  double apartRadians, const std::vector<Vec3d>& extraStarts = {});
