// The convex hull: its documented cases on small meshes, then seeded point
// sets checked against Qhull (vertices, volume), against the hull's own
// rules (every point behind every face, outward faces, a closed surface) and
// against a plain transcription of the walk over the whole face list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "editor/ConvexHull.h"
#include "render/MeshEdgeList.h"
#include "render/MeshFixture.h"

extern "C" {
#include <libqhull_r/libqhull_r.h>
#include <libqhull_r/geom_r.h>
}

namespace {

// The walk as written: every point against the whole face list, faces
// removed in place, the horizon toggled edge by edge.
ConvexHullLists ReferenceWalk(const std::vector<float3>& p) {
  ConvexHullLists hull;
  std::vector<int> order;
  if (!ConvexHullOrder(p.data(), int(p.size()), order)) return hull;
  hull.points = {order[0], order[1], order[2]};
  hull.faces = {int3(0, 1, 2), int3(0, 2, 1)};
  bool flatStart = true;
  for (size_t k = 3; k < order.size(); ++k) {
    const float3 point = p[size_t(order[k])];
    std::vector<std::pair<int, int>> horizon;
    bool passOver = false;
    bool seen = false;
    size_t i = 0;
    while (i < hull.faces.size()) {
      const int3 f = hull.faces[i];
      const float3 A = p[size_t(hull.points[size_t(f.x)])];
      const float3 B = p[size_t(hull.points[size_t(f.y)])];
      const float3 C = p[size_t(hull.points[size_t(f.z)])];
      const float3 n = (C - A).Cross(B - A);
      const float s = (point - A).Dot(n);
      bool visible = false;
      if (s > 0) {
        visible = true;
        flatStart = false;
        seen = true;
        if (passOver) {
          horizon.clear();
          passOver = false;
          i = 0;
          continue;
        }
      } else if (s == 0) {
        if (flatStart) {
          if (n.x != 0 && n.y != 0 && n.z != 0) {
            const int negatives = (n.x < 0) + (n.y < 0) + (n.z < 0);
            visible = negatives == 0 || negatives == 2;
          } else {
            visible = !((n.x != 0 ? n.x : n.y != 0 ? n.y : n.z) < 0);
          }
        } else if (seen) {
          visible = true;
        } else {
          passOver = true;
        }
      }
      if (!visible) {
        ++i;
        continue;
      }
      for (auto [a, b] : {std::pair{f.x, f.y}, std::pair{f.y, f.z}, std::pair{f.z, f.x}}) {
        auto reversed = std::find(horizon.begin(), horizon.end(), std::pair{b, a});
        if (reversed != horizon.end())
          horizon.erase(reversed);
        else
          horizon.emplace_back(a, b);
      }
      hull.faces.erase(hull.faces.begin() + std::ptrdiff_t(i));
    }
    if (horizon.empty()) continue;
    const int m = int(hull.points.size());
    for (auto [a, b] : horizon) hull.faces.emplace_back(a, b, m);
    hull.points.push_back(order[k]);
  }
  return hull;
}

struct QhullResult {
  std::set<int> vertices;
  double volume = 0;
};

// Qhull's triangulated hull ("qhull Qt") of the same points, in doubles.
QhullResult Qhull(const std::vector<float3>& points) {
  std::vector<coordT> coords;
  for (const float3& p : points) coords.insert(coords.end(), {p.x, p.y, p.z});
  qhT context;
  qhT* qh = &context;
  QhullResult result;
  qh_zero(qh, stderr);
  char options[] = "qhull Qt";
  const int failed = qh_new_qhull(qh, 3, int(points.size()), coords.data(), False, options, nullptr, stderr);
  EXPECT_EQ(failed, 0);
  if (!failed) {
    vertexT* vertex;
    FORALLvertices result.vertices.insert(qh_pointid(qh, vertex->point));
    qh_getarea(qh, qh->facet_list);
    result.volume = qh->totvol;
  }
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  return result;
}

struct Vec {
  double x, y, z;
};
Vec D(const float3& p) { return {p.x, p.y, p.z}; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The outward normal of a hull face, in doubles.
Vec Outward(const std::vector<float3>& p, const ConvexHullLists& hull, const int3& f) {
  const Vec a = D(p[size_t(hull.points[size_t(f.x)])]);
  return Cross(Sub(D(p[size_t(hull.points[size_t(f.z)])]), a), Sub(D(p[size_t(hull.points[size_t(f.y)])]), a));
}

double Volume(const std::vector<float3>& p, const ConvexHullLists& hull) {
  double volume = 0;
  for (const int3& f : hull.faces) {
    // (C - A) x (B - A) points out, so the faces wind clockwise seen from outside.
    const Vec a = D(p[size_t(hull.points[size_t(f.x)])]);
    volume -= Dot(a, Cross(D(p[size_t(hull.points[size_t(f.y)])]), D(p[size_t(hull.points[size_t(f.z)])])));
  }
  return volume / 6;
}

std::set<int> UsedVertices(const ConvexHullLists& hull) {
  std::set<int> used;
  for (const int3& f : hull.faces)
    for (int corner : {f.x, f.y, f.z}) used.insert(hull.points[size_t(corner)]);
  return used;
}

enum class Kind { Cube, Ball, Sphere, Grid };

std::vector<float3> RandomSet(std::mt19937& rng, Kind kind, int count) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::normal_distribution<float> gauss;
  std::vector<float3> points;
  const int grid = 2 + int(rng() % 12);
  while (int(points.size()) < count) {
    float3 p;
    switch (kind) {
      case Kind::Cube:
        p = {unit(rng), unit(rng), unit(rng)};
        break;
      case Kind::Ball:
        p = {unit(rng), unit(rng), unit(rng)};
        if (p.LengthSquared() > 1.0f) continue;
        break;
      case Kind::Sphere:
        p = {gauss(rng), gauss(rng), gauss(rng)};
        if (p.LengthSquared() < 1e-6f) continue;
        p.Normalize();
        break;
      case Kind::Grid:
        // Integer points: repeats, many points on one plane or line, exact sides.
        if (!points.empty() && rng() % 8 == 0) {
          p = points[rng() % points.size()];
        } else {
          p = {float(int(rng() % unsigned(2 * grid + 1)) - grid), float(int(rng() % unsigned(2 * grid + 1)) - grid),
               float(int(rng() % unsigned(2 * grid + 1)) - grid)};
        }
        break;
    }
    points.push_back(p);
  }
  return points;
}

bool SpansSpace(const std::vector<float3>& p) {
  for (size_t i = 1; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j) {
      const Vec n = Cross(Sub(D(p[i]), D(p[0])), Sub(D(p[j]), D(p[0])));
      if (Dot(n, n) == 0) continue;
      for (size_t k = j + 1; k < p.size(); ++k)
        if (Dot(n, Sub(D(p[k]), D(p[0]))) != 0) return true;
      return false;
    }
  return false;
}

class ConvexHullTest : public MeshFixture {
 protected:
  static MeshHandle Make(const std::vector<float3>& points) {
    // No triangles: the hull reads only the vertices.
    return MakeMesh(points, {});
  }
  static std::vector<int3> Triangles(const Mesh& mesh) {
    std::vector<int3> triangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) triangles.push_back(mesh.GetTriangle(t));
    return triangles;
  }
};

const std::vector<float3> kTetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST_F(ConvexHullTest, ThreeVerticesGiveTheTwoOppositeTriangles) {
  MeshHandle mesh = Make({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  mesh->SetVertexNormal(1, {0, 0, 1});
  mesh->SetVertexUV(2, {0.25f, 0.75f});
  MeshHandle hull(BuildConvexHull(*mesh));
  ASSERT_TRUE(hull);
  EXPECT_EQ(Triangles(*hull), (std::vector<int3>{{0, 1, 2}, {0, 2, 1}}));
  EXPECT_EQ(hull->GetVertexPoint(1), float3(2, 0, 0));
  EXPECT_EQ(hull->GetVertexNormal(1), float3(0, 0, 1));
  EXPECT_EQ(hull->GetVertexUV(2), float2(0.25f, 0.75f));
  EXPECT_EQ(hull->GetTriangleFlag(0), 0);
  EXPECT_STREQ(hull->GetPath(), "");
}

TEST_F(ConvexHullTest, TooFewOrUnusableVerticesGiveNoHull) {
  struct Case {
    std::vector<float3> points;
    const char* message;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}}, "no convex hull: fewer than 3 vertices"},
      {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, {-3, -3, -3}}, "no convex hull: the vertices lie on one line"},
      {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, "no convex hull: the vertices lie on one line"},
      {{{0, 0, 0}, {1, 0, 0}, {0, inf, 0}, {0, 0, 1}}, "no convex hull: vertex 2 is not a finite point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MeshHandle mesh = Make(c.points);
    EXPECT_EQ(BuildConvexHull(*mesh), nullptr);
    EXPECT_TRUE(LogHas(c.message));
  }
}

// Vertices 0, 1 and 2 on one line: vertex 0, the first vertex apart from it
// and the first later one off their line start; the rest follow in order.
TEST_F(ConvexHullTest, AStartOnOneLineTakesTheFirstPointsThatSpanAPlane) {
  const std::vector<float3> points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<int> order;
  ASSERT_TRUE(ConvexHullOrder(points.data(), int(points.size()), order));
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 1, 3, 5}));
  ConvexHullLists hull;
  ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
  // The flat start took every point of the plane; the hull still holds them all.
  const ConvexHullLists reference = ReferenceWalk(points);
  EXPECT_EQ(hull.points, reference.points);
  EXPECT_EQ(hull.faces, reference.faces);
  EXPECT_TRUE(UsedVertices(hull).count(3) && UsedVertices(hull).count(5));
  EXPECT_NEAR(Volume(points, hull), 2.0 / 6, 1e-12);
}

TEST_F(ConvexHullTest, AnInnerPointIsNoVertexAndAnEnclosedOneStaysUnused) {
  // 4 lies inside the tetrahedron; 3 is enclosed later by 5.
  std::vector<float3> points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 4}};
  ConvexHullLists hull;
  ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
  EXPECT_EQ(hull.points, (std::vector<int>{0, 1, 2, 3, 5}));
  EXPECT_EQ(UsedVertices(hull), (std::set<int>{0, 1, 2, 5}));
  EXPECT_EQ(hull.faces.size(), 4u);
  EXPECT_NEAR(Volume(points, hull), 64.0 / 6, 1e-9);
  // The mesh keeps the enclosed point as a vertex no triangle uses.
  MeshHandle hullMesh(BuildConvexHull(*Make(points)));
  ASSERT_TRUE(hullMesh);
  EXPECT_EQ(hullMesh->GetVertexCount(), 5);
  EXPECT_EQ(hullMesh->GetVertexPoint(3), float3(0, 0, 1));
}

TEST_F(ConvexHullTest, CoplanarPointsFollowTheirRules) {
  struct Case {
    const char* name;
    float3 added;
    std::set<int> used;  // of the tetrahedron 0..3 and the added point 4
  };
  const Case cases[] = {
      // In the plane z = 0 of a face, seeing no face strictly: nothing changes.
      {"in a face's plane, outside no face", {0.25f, 0.25f, 0}, {0, 1, 2, 3}},
      {"on an edge, in the planes of two faces", {0.5f, 0, 0}, {0, 1, 2, 3}},
      // Sees x + y + z = 1 strictly and lies in the plane z = 0: both go.
      {"sees one face, in the plane of its neighbour", {1, 1, 0}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float3> points = kTetrahedron;
    points.push_back(c.added);
    ConvexHullLists hull;
    ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
    EXPECT_EQ(UsedVertices(hull), c.used);
    for (const int3& f : hull.faces)
      for (const float3& p : points) {
        const Vec n = Outward(points, hull, f);
        EXPECT_LE(Dot(n, Sub(D(p), D(points[size_t(hull.points[size_t(f.x)])]))), 0.0);
      }
  }
  // The one seeing a face strictly and lying in the neighbour's plane
  // replaces both faces, in whichever order the walk meets them.
  for (bool swapped : {false, true}) {
    std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    if (swapped) std::swap(points[1], points[2]);
    ConvexHullLists hull;
    ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
    EXPECT_EQ(hull.faces.size(), 6u);
    EXPECT_NEAR(Volume(points, hull), 2.0 / 6, 1e-12);
  }
}

TEST_F(ConvexHullTest, AFlatInputGivesTwoSidedFacesInItsPlane) {
  std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.2f, 0.2f, 0}, {-1, 0.5f, 0}};
  ConvexHullLists hull;
  ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
  const ConvexHullLists reference = ReferenceWalk(points);
  EXPECT_EQ(hull.points, reference.points);
  EXPECT_EQ(hull.faces, reference.faces);
  EXPECT_EQ(Volume(points, hull), 0.0);
}

// A start plane whose normal has one zero component: counting negative
// components would take both opposite faces (the face list empties) or
// neither (a point of the plane is lost); exactly one is taken, and the
// hull holds every point.
TEST_F(ConvexHullTest, AFlatStartWithAZeroNormalComponentKeepsEveryPoint) {
  const std::vector<std::vector<float3>> sets = {
      {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}, {3, -3, 2}, {1, 1, 0}},  // normal (1, 1, 0): both would go
      {{0, 0, 0}, {1, 1, 0}, {0, 0, 1}, {2, 2, 5}, {1, 0, 0}},    // normal (-1, 1, 0): neither would
  };
  for (const std::vector<float3>& points : sets) {
    ConvexHullLists hull;
    ASSERT_TRUE(ComputeConvexHull(points.data(), int(points.size()), hull));
    EXPECT_EQ(UsedVertices(hull).size(), points.size());
    EXPECT_NEAR(Volume(points, hull), Qhull(points).volume, 1e-9);
    for (const int3& f : hull.faces)
      for (const float3& p : points)
        EXPECT_LE(Dot(Outward(points, hull, f), Sub(D(p), D(points[size_t(hull.points[size_t(f.x)])]))), 0.0);
  }
}

// Seeded sets of 4 to 10,000 points in four kinds; the seed picks the kind
// and a log-uniform size. Sharded so that the shards run side by side.
class ConvexHullRandomTest : public ConvexHullTest, public ::testing::WithParamInterface<int> {};

constexpr int kShards = 16;
constexpr int kSetsPerShard = 125;

TEST_P(ConvexHullRandomTest, MatchesQhullAndTheWalk) {
  for (int i = 0; i < kSetsPerShard; ++i) {
    const int seed = GetParam() * kSetsPerShard + i;
    std::mt19937 rng(unsigned(seed) * 7919u + 1u);
    const Kind kind = Kind(seed % 4);
    const int count = int(std::lround(4.0 * std::pow(2500.0, std::uniform_real_distribution<double>(0, 1)(rng))));
    const std::vector<float3> points = RandomSet(rng, kind, count);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << int(kind) << " count " << count);
    if (!SpansSpace(points)) continue;

    ConvexHullLists hull;
    ASSERT_TRUE(ComputeConvexHull(points.data(), count, hull));
    const ConvexHullLists reference = ReferenceWalk(points);
    ASSERT_EQ(hull.points, reference.points);
    ASSERT_EQ(hull.faces, reference.faces);

    const QhullResult qhull = Qhull(points);
    if (kind != Kind::Grid) {
      EXPECT_EQ(UsedVertices(hull), qhull.vertices);
    }
    EXPECT_NEAR(Volume(points, hull), qhull.volume, 1e-6 * qhull.volume);

    float size = 0;
    for (const float3& p : points) size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    Vec centre{0, 0, 0};
    const std::set<int> used = UsedVertices(hull);
    for (int v : used) centre = {centre.x + points[size_t(v)].x, centre.y + points[size_t(v)].y, centre.z + points[size_t(v)].z};
    centre = {centre.x / double(used.size()), centre.y / double(used.size()), centre.z / double(used.size())};
    for (const int3& f : hull.faces) {
      const Vec n = Outward(points, hull, f);
      const double length = std::sqrt(Dot(n, n));
      const Vec a = D(points[size_t(hull.points[size_t(f.x)])]);
      if (length > 0) {
        ASSERT_LT(Dot(n, Sub(centre, a)), 0.0) << "face points inwards";
      }
      double worst = 0;
      for (const float3& p : points) worst = std::max(worst, Dot(n, Sub(D(p), a)));
      ASSERT_LE(worst, 1e-5 * size * length) << "a point lies in front of a face";
    }

    MeshHandle mesh(BuildConvexHull(*Make(points)));
    ASSERT_TRUE(mesh);
    mesh->BuildPositionIndex();
    MeshEdgeList edges;
    edges.Build(*mesh);
    EXPECT_TRUE(edges.IsClosed());
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, ConvexHullRandomTest, ::testing::Range(0, kShards));

}  // namespace
