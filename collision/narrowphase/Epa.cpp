#include "collision/narrowphase/Epa.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/SegmentHelpers.h"

namespace {

constexpr int kMaxIterations = 64;
// A support point this little (x the pair's size) beyond the nearest face
// settles it.
constexpr float kRelativeTolerance = 1e-5f;
// A settled face whose normal shows more overlap than this share beyond its
// distance is not trusted (the polytope has folded).
constexpr float kSoundShare = 0.05f;

struct Face {
  int v[3];
  float3 normal;
  float distance;
  bool alive;
};

struct Edge {
  int from, to;
};

struct Polytope {
  std::vector<float3> points;
  std::vector<Face> faces;
  std::vector<Edge> horizon;

  // Adds the face a-b-c, its normal by the winding; false when it has no area.
  bool AddFace(int a, int b, int c) {
    float3 n = (points[size_t(b)] - points[size_t(a)]).Cross(points[size_t(c)] - points[size_t(a)]);
    float length = n.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    n = n / length;
    faces.push_back({{a, b, c}, n, n.Dot(points[size_t(a)]), true});
    return true;
  }

  // Adds the edge to the horizon, or removes it when the face across it went too.
  void AddEdge(int from, int to) {
    for (size_t i = 0; i < horizon.size(); ++i)
      if (horizon[i].from == to && horizon[i].to == from) {
        horizon[i] = horizon.back();
        horizon.pop_back();
        return;
      }
    horizon.push_back({from, to});
  }
};

Polytope g_polytope;

float3 Support(CollisionVolume* a, CollisionVolume* b, const float3& d) {
  return a->GetSupportPoint(d) - b->GetSupportPoint(-d);
}

// Closes the polytope with the start faces, each wound away from the centre
// of the points; false when a face has no area or a point lies outside a
// face (the start is not convex). The origin may lie just outside: the
// nearest face is then one it lies beyond, and growing the polytope there
// takes it in (or shows that the shapes do not overlap after all).
bool Seal(Polytope& poly, const int (*faces)[3], int count, float tolerance) {
  poly.faces.clear();
  float3 inside;
  for (const float3& p : poly.points) inside += p;
  inside = inside / float(poly.points.size());
  for (int f = 0; f < count; ++f) {
    const int* t = faces[f];
    if (!poly.AddFace(t[0], t[1], t[2])) return false;
    Face& face = poly.faces.back();
    if (face.normal.Dot(poly.points[size_t(t[0])] - inside) < 0.0f) {
      std::swap(face.v[1], face.v[2]);
      face.normal = -face.normal;
      face.distance = -face.distance;
    }
    for (const float3& p : poly.points)
      if (face.normal.Dot(p) - face.distance > tolerance) return false;
  }
  return true;
}

// The start from GJK's simplex: its tetrahedron, or its triangle with the
// support points on either side.
bool StartFromSimplex(Polytope& poly, CollisionVolume* a, CollisionVolume* b, const float3* simplex, int count,
                      float tolerance) {
  static const int kTetrahedron[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  static const int kBipyramid[6][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}};
  poly.points.clear();
  // GJK's points are of B - A; the polytope is of A - B.
  for (int i = 0; i < count; ++i) poly.points.push_back(-simplex[i]);
  if (count == 4) return Seal(poly, kTetrahedron, 4, tolerance);
  if (count != 3) return false;
  const float3 &p0 = poly.points[0], &p1 = poly.points[1], &p2 = poly.points[2];
  float3 n = UnitOrZero((p1 - p0).Cross(p2 - p0));
  if (n == float3()) return false;
  float3 up = Support(a, b, n), down = Support(a, b, -n);
  if (!(n.Dot(up - p0) > tolerance) || !(n.Dot(p0 - down) > tolerance)) return false;
  poly.points.push_back(up);
  poly.points.push_back(down);
  return Seal(poly, kBipyramid, 6, tolerance);
}

// The start of its own: the support points along the six directions of a
// skewed frame (skewed so that a box's corner rarely answers two of them).
bool StartFromFrame(Polytope& poly, CollisionVolume* a, CollisionVolume* b, float tolerance) {
  static const float3 kFrame[3] = {{0.6f, 0.64f, 0.48f}, {0.8f, -0.48f, -0.36f}, {0.0f, 0.6f, -0.8f}};
  static const int kOctahedron[8][3] = {{0, 2, 4}, {0, 2, 5}, {0, 3, 4}, {0, 3, 5},
                                        {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}};
  poly.points.clear();
  for (const float3& u : kFrame) {
    poly.points.push_back(Support(a, b, u));
    poly.points.push_back(Support(a, b, -u));
  }
  return Seal(poly, kOctahedron, 8, tolerance);
}


// Grows the sealed polytope towards its nearest face until that face is
// settled; false when no face is left. The answer must also hold up: the
// overlap along the face's normal at most a little more than the face's
// distance (a polytope turned inside out by a sliver fails this).
bool Expand(Polytope& poly, CollisionVolume* a, CollisionVolume* b, float tolerance, float3& axis, float& depth) {
  bool found = false;
  float reach = 0.0f;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    int nearest = -1;
    for (size_t i = 0; i < poly.faces.size(); ++i)
      if (poly.faces[i].alive && (nearest < 0 || poly.faces[i].distance < poly.faces[size_t(nearest)].distance))
        nearest = int(i);
    if (nearest < 0) break;
    const Face face = poly.faces[size_t(nearest)];
    axis = face.normal;
    depth = face.distance;
    found = true;
    float3 w = Support(a, b, face.normal);
    reach = face.normal.Dot(w);
    if (!std::isfinite(reach) || reach - face.distance <= tolerance) break;
    // Every face the new point sees goes; the rim of the hole is closed with
    // faces to the new point. A sliver among them ends the growth with the
    // face settled so far.
    int index = int(poly.points.size());
    poly.points.push_back(w);
    poly.horizon.clear();
    for (Face& other : poly.faces) {
      if (!other.alive || other.normal.Dot(w - poly.points[size_t(other.v[0])]) <= 0.0f) continue;
      other.alive = false;
      for (int k = 0; k < 3; ++k) poly.AddEdge(other.v[k], other.v[(k + 1) % 3]);
    }
    if (poly.horizon.empty()) break;
    bool sound = true;
    for (const Edge& edge : poly.horizon) sound = sound && poly.AddFace(edge.from, edge.to, index);
    if (!sound) break;
  }
  return found && std::isfinite(reach) && depth >= -tolerance && reach - depth <= kSoundShare * std::fabs(reach) + tolerance;
}

}  // namespace

bool EpaPenetration(CollisionVolume* a, CollisionVolume* b, const float3* simplex, int count, float3& axis,
                    float& depth) {
  Polytope& poly = g_polytope;
  float size = a->GetBoundRadius() + b->GetBoundRadius();
  float tolerance = std::max(kRelativeTolerance * size, 1e-7f);
  if (StartFromSimplex(poly, a, b, simplex, count, tolerance) && Expand(poly, a, b, tolerance, axis, depth))
    return true;
  return StartFromFrame(poly, a, b, tolerance) && Expand(poly, a, b, tolerance, axis, depth);
}
