/*
 * Computes reference penetrations in double precision for tests, in two ways: an exact
 * separating-axis search between a convex triangulated polytope and either another polytope or a
 * segment with a radius, and a numeric minimisation of the overlap given by two support-extent
 * callbacks. RefPolytope::Make places the points in the world and derives the outward normals and
 * unique edges, which Support, Nearest, Meets and ExactPenetration all read. Both searches fill
 * depth and normal from the least overlap found. They fill runnerUp from the least overlap among
 * directions more than apartRadians from that normal, which shows how clearly the minimum stands
 * out.
 */
#include "ExactPenetration.h"

#include <algorithm>
#include <cmath>

double Vec3d::Length() const { return std::sqrt(Dot(*this)); }

// The atan2 of the cross length against the dot keeps small angles accurate where acos of a dot
// near 1 would lose them.
double AngleBetween(const Vec3d& a, const Vec3d& b) { return std::atan2(a.Cross(b).Length(), a.Dot(b)); }

namespace {

// The point of triangle a-b-c nearest to p, by the region of the triangle's
// plane that p projects into (corner, edge or inside).
Vec3d NearestOnTriangle(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  // The triangle's plane is split into Voronoi regions: three corners, three edges and the inside.
  // Each test returns as soon as the projection of p falls in one, and only the inside case
  // reaches the barycentric sum at the end.
  Vec3d ab = b - a, ac = c - a, ap = p - a;
  double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vec3d bp = p - b;
  double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vec3d cp = p - c;
  double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  double sum = va + vb + vc;
  return a + ab * (vb / sum) + ac * (vc / sum);
}

struct Candidate {
  double overlap;
  Vec3d normal;
};

}  // namespace

RefPolytope RefPolytope::Make(const std::vector<float3>& local, const std::vector<int3>& triangles,
                              const Vec3d& centre, const Vec3d axes[3]) {
  RefPolytope p;
  for (const float3& v : local) p.points.push_back(centre + axes[0] * v.x + axes[1] * v.y + axes[2] * v.z);
  Vec3d middle;
  for (const Vec3d& v : p.points) middle = middle + v;
  // The centroid lies inside a convex polytope, so a face normal that points away from it faces
  // outward whatever the winding of the triangle.
  middle = middle * (1.0 / double(p.points.size()));
  p.triangles = triangles;
  for (const int3& t : triangles) {
    const Vec3d &a = p.points[size_t(t.x)], &b = p.points[size_t(t.y)], &c = p.points[size_t(t.z)];
    Vec3d n = (b - a).Cross(c - a);
    n = n * (1.0 / n.Length());
    if (n.Dot(a - middle) < 0) n = -n;
    p.normals.push_back(n);
    int corners[3] = {t.x, t.y, t.z};
    for (int k = 0; k < 3; ++k) {
      // Each edge is stored once with its smaller index first, so the two triangles that share an
      // edge add it only once.
      std::pair<int, int> e(std::min(corners[k], corners[(k + 1) % 3]), std::max(corners[k], corners[(k + 1) % 3]));
      if (std::find(p.edges.begin(), p.edges.end(), e) == p.edges.end()) p.edges.push_back(e);
    }
  }
  return p;
}

RefPolytope RefPolytope::Box(const float3& half, const Vec3d& centre, const Vec3d axes[3]) {
  std::vector<float3> corners;
  // Bits 0, 1 and 2 of c pick the sign of x, y and z, so corner 0 is (-x,-y,-z) and corner 7 is
  // (+x,+y,+z).
  for (int c = 0; c < 8; ++c) corners.push_back(float3(c & 1 ? half.x : -half.x, c & 2 ? half.y : -half.y,
                                                       c & 4 ? half.z : -half.z));
  // Two triangles per face (Make turns each outward).
  std::vector<int3> triangles = {{0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                                 {2, 3, 7}, {2, 7, 6}, {0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}};
  return Make(corners, triangles, centre, axes);
}

// With no points this returns -INFINITY.
double RefPolytope::Support(const Vec3d& d) const {
  double best = -INFINITY;
  for (const Vec3d& v : points) best = std::max(best, v.Dot(d));
  return best;
}

Vec3d RefPolytope::Nearest(const Vec3d& p) const {
  bool inside = true;
  // A point on the inner side of every face plane is inside the polytope and is its own nearest
  // point, at distance zero.
  for (size_t i = 0; i < triangles.size(); ++i)
    if (normals[i].Dot(p - points[size_t(triangles[i].x)]) > 0) inside = false;
  if (inside) return p;
  Vec3d best;
  double bestDistance = INFINITY;
  for (const int3& t : triangles) {
    Vec3d q = NearestOnTriangle(p, points[size_t(t.x)], points[size_t(t.y)], points[size_t(t.z)]);
    double distance = (q - p).Length();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = q;
    }
  }
  return best;
}

bool RefPolytope::Meets(const Vec3d& a, const Vec3d& b) const {
  double low = 0.0, high = 1.0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Vec3d& n = normals[i];
    double offset = n.Dot(points[size_t(triangles[i].x)]);
    double sa = n.Dot(a) - offset, sb = n.Dot(b) - offset;
    if (sa > 0 && sb > 0) return false;
    if (sa > 0) low = std::max(low, sa / (sa - sb));
    if (sb > 0) high = std::min(high, sa / (sa - sb));
    if (low > high) return false;
  }
  return true;
}

RefPenetration ExactPenetration(const RefPolytope& p, const RefShape& q, double apartRadians) {
  RefPenetration result;
  bool pointLike = q.polytope == nullptr;
  // Only a point or segment that stays clear of the polytope takes the distance path. There depth
  // = radius - distance is negative when the shapes are apart, and the normal points from the
  // polytope toward the segment.
  if (pointLike && !p.Meets(q.a, q.b)) {
    // The distance to a convex polytope is convex along the segment.
    auto gap = [&](double t) {
      Vec3d x = q.a + (q.b - q.a) * t;
      return (x - p.Nearest(x)).Length();
    };
    double low = 0.0, high = 1.0;
    // Each round keeps two thirds of the interval, so 200 rounds shrink it far below double
    // precision.
    for (int i = 0; i < 200; ++i) {
      double m1 = low + (high - low) / 3, m2 = high - (high - low) / 3;
      if (gap(m1) < gap(m2))
        high = m2;
      else
        low = m1;
    }
    Vec3d x = q.a + (q.b - q.a) * (0.5 * (low + high));
    Vec3d away = x - p.Nearest(x);
    double distance = away.Length();
    result.depth = q.radius - distance;
    result.normal = away * (1.0 / distance);
    result.runnerUp = INFINITY;
    return result;
  }
  // The separating axes of the two.
  std::vector<Vec3d> axes = p.normals;
  std::vector<Vec3d> otherEdges;
  if (q.polytope) {
    axes.insert(axes.end(), q.polytope->normals.begin(), q.polytope->normals.end());
    for (const auto& e : q.polytope->edges)
      otherEdges.push_back(q.polytope->points[size_t(e.second)] - q.polytope->points[size_t(e.first)]);
  } else if ((q.b - q.a).Length() > 0) {
    otherEdges.push_back(q.b - q.a);
  }
  for (const auto& e : p.edges) {
    Vec3d edge = p.points[size_t(e.second)] - p.points[size_t(e.first)];
    for (const Vec3d& other : otherEdges) {
      Vec3d c = edge.Cross(other);
      double length = c.Length();
      // Nearly parallel edges give a cross product too short to point anywhere reliably, so the
      // threshold is taken relative to the two edge lengths.
      if (length > 1e-9 * edge.Length() * other.Length()) axes.push_back(c * (1.0 / length));
    }
  }
  auto otherSupport = [&](const Vec3d& d) {
    return q.polytope ? q.polytope->Support(d) : std::max(q.a.Dot(d), q.b.Dot(d));
  };
  std::vector<Candidate> candidates;
  for (const Vec3d& axis : axes)
    for (const Vec3d& n : {axis, -axis}) candidates.push_back({p.Support(n) + otherSupport(-n), n});
  auto best = std::min_element(candidates.begin(), candidates.end(),
                               [](const Candidate& x, const Candidate& y) { return x.overlap < y.overlap; });
  // The radius widens the segment into a capsule or sphere, which adds the radius to every
  // overlap.
  result.depth = best->overlap + q.radius;
  result.normal = best->normal;
  result.runnerUp = INFINITY;
  for (const Candidate& c : candidates)
    if (AngleBetween(c.normal, best->normal) > apartRadians) result.runnerUp = std::min(result.runnerUp, c.overlap);
  result.runnerUp += q.radius;
  return result;
}

namespace {

struct Overlap {
  SupportExtent hA, hB;
  const void *a, *b;
  // Here hA(a, n) + hB(b, -n) gives the overlap along n, the same measure as in ExactPenetration.
  double operator()(const Vec3d& n) const { return hA(a, n) + hB(b, -n); }
};

Vec3d Normalised(const Vec3d& v) { return v * (1.0 / v.Length()); }

// A pattern search over the directions around n: sixteen tilts by a step,
// turned by a new phase each round so that a narrow valley along a ridge is
// met sooner or later; the step halves after rounds without a better one.
Candidate Descend(const Overlap& overlap, Vec3d n) {
  double best = overlap(n);
  double step = 0.05;
  int misses = 0;
  unsigned phase = 12345u;
  while (step > 1e-10) {
    // The helper axis is chosen away from n, so the cross product never collapses and u, v, n stay
    // orthonormal.
    Vec3d helper = std::fabs(n.x) < 0.6 ? Vec3d(1, 0, 0) : Vec3d(0, 1, 0);
    Vec3d u = Normalised(n.Cross(helper)), v = n.Cross(u);
    phase = phase * 1103515245u + 12345u;
    // The top 24 bits of the generator give a turn in [0, 0.3927). Sixteen spacings of 0.3927 span
    // about one full turn, so each round samples a rotated ring.
    double turn = double(phase >> 8) / double(1u << 24) * 0.3927;
    Vec3d next = n;
    for (int k = 0; k < 16; ++k) {
      double angle = turn + 0.3927 * k;
      Vec3d d = Normalised(n + (u * std::cos(angle) + v * std::sin(angle)) * step);
      double value = overlap(d);
      if (value < best) {
        best = value;
        next = d;
      }
    }
    // next is reassigned only on a strict improvement, so exact equality means the round found
    // nothing better.
    if (next.x == n.x && next.y == n.y && next.z == n.z) {
      // The step halves only after three rounds without gain, which gives the rotated rings a
      // chance to find a narrow valley first.
      if (++misses >= 3) {
        step *= 0.5;
        misses = 0;
      }
    } else {
      n = next;
      misses = 0;
    }
  }
  return {best, n};
}

}  // namespace

RefPenetration NumericPenetration(SupportExtent hA, const void* a, SupportExtent hB, const void* b,
                                  double apartRadians, const std::vector<Vec3d>& extraStarts) {
  Overlap overlap{hA, hB, a, b};
  // A Fibonacci sweep of the sphere.
  constexpr int kSweep = 2000;
  std::vector<Candidate> sweep;
  for (int i = 0; i < kSweep; ++i) {
    // z steps evenly from 1-1/2000 to -(1-1/2000), and the golden angle turns each point, which
    // spreads the 2000 directions nearly uniformly.
    double z = 1.0 - (2.0 * i + 1.0) / kSweep, ring = std::sqrt(1.0 - z * z);
    double angle = 2.39996322972865332 * i;
    Vec3d n(ring * std::cos(angle), ring * std::sin(angle), z);
    sweep.push_back({overlap(n), n});
  }
  std::sort(sweep.begin(), sweep.end(), [](const Candidate& x, const Candidate& y) { return x.overlap < y.overlap; });
  // Descend from the best few that lie apart from one another.
  std::vector<Candidate> found;
  std::vector<Vec3d> starts;
  for (const Candidate& c : sweep) {
    // At most ten starts are taken, each at least 0.2 radians from the earlier ones, so the search
    // does not descend the same basin twice.
    if (starts.size() >= 10) break;
    bool near = false;
    for (const Vec3d& s : starts) near = near || AngleBetween(s, c.normal) < 0.2;
    if (near) continue;
    starts.push_back(c.normal);
    found.push_back(Descend(overlap, c.normal));
  }
  for (const Vec3d& start : extraStarts)
    if (start.Length() > 0.5) found.push_back(Descend(overlap, Normalised(start)));
  auto best = std::min_element(found.begin(), found.end(),
                               [](const Candidate& x, const Candidate& y) { return x.overlap < y.overlap; });
  RefPenetration result;
  result.depth = best->overlap;
  result.normal = best->normal;
  result.runnerUp = INFINITY;
  for (const Candidate& c : found)
    if (AngleBetween(c.normal, best->normal) > apartRadians) result.runnerUp = std::min(result.runnerUp, c.overlap);
  return result;
}
