// The mesh edge and face lists: the convexity tolerance, the face limit, the
// outline simplification, the face lookup and damaged triangles as tables;
// on thousands of seeded random meshes, the hashed build against a plain
// linear build kept here, what "closed" means, and face outlines made of
// their triangles' edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "MeshFixture.h"
#include "RandomMeshes.h"
#include "render/device/DeviceIndexBuffer.h"

namespace {

class MeshEdgeListTest : public MeshFixture {
 protected:
  static MeshHandle Make(const MeshData& data) {
    MeshHandle mesh = MakeMesh(data.points, data.triangles);
    for (size_t t = 0; t < data.flags.size(); ++t) mesh->SetTriangleFlag(int(t), data.flags[t]);
    mesh->Update();
    return mesh;
  }
};

// The build as a plain linear search per directed edge, kept as the reference.
struct ReferenceEdges {
  std::vector<MeshEdge> edges;
  bool closed = true;
};

ReferenceEdges LinearBuild(Mesh& mesh) {
  ReferenceEdges out;
  if (!(mesh.GetFlags() & MESH_POSITION_INDEX)) mesh.BuildPositionIndex();
  const std::vector<uint32_t>& shared = mesh.GetPositionIndex();
  for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
    const int3 tri = mesh.GetTriangle(t);
    const int corners[3] = {tri.x, tri.y, tri.z};
    const uint32_t p[3] = {shared[size_t(tri.x)], shared[size_t(tri.y)], shared[size_t(tri.z)]};
    for (int k = 1; k <= 3; ++k) {
      const uint32_t from = p[k - 1], to = p[k % 3];
      int found = -1;
      for (size_t i = 0; i < out.edges.size() && found < 0; ++i)
        if (out.edges[i].from == to && out.edges[i].to == from) found = int(i);
      if (found < 0) {
        MeshEdge edge;
        edge.from = from;
        edge.to = to;
        edge.triangle0 = uint32_t(t);
        edge.corner0From = k - 1;
        edge.corner0To = k % 3;
        out.edges.push_back(edge);
        continue;
      }
      MeshEdge& edge = out.edges[size_t(found)];
      if (edge.triangle1 != ~0u) out.closed = false;
      edge.triangle1 = uint32_t(t);
      edge.corner1From = k % 3;
      edge.corner1To = k - 1;
      const float3 n0 = mesh.GetTriangleNormal(int(edge.triangle0));
      const float3 n1 = mesh.GetTriangleNormal(t);
      if (n0 == n1) {
        edge.cosine = 1.0f;
        edge.flags = EDGE_CONVEX;
      } else {
        edge.cosine = std::min(n0.Dot(n1), 1.0f);
        const float3 q = mesh.GetVertexPoint(corners[(k + 1) % 3]);
        const float3 base = mesh.GetVertexPoint(corners[k - 1]);
        edge.flags = (q - base).Dot(n0) < 1e-5f ? EDGE_CONVEX : 0u;
      }
      if (mesh.GetTriangleFlag(t) != 0 && mesh.GetTriangleFlag(int(edge.triangle0)) != 0) edge.flags |= EDGE_CONVEX;
    }
  }
  for (const MeshEdge& edge : out.edges)
    if (edge.triangle1 == ~0u) out.closed = false;
  return out;
}

bool SameRecord(const MeshEdge& a, const MeshEdge& b) {
  return a.from == b.from && a.to == b.to && a.triangle0 == b.triangle0 && a.triangle1 == b.triangle1 &&
         a.corner0From == b.corner0From && a.corner0To == b.corner0To && a.corner1From == b.corner1From &&
         a.corner1To == b.corner1To && std::memcmp(&a.cosine, &b.cosine, sizeof(float)) == 0 && a.flags == b.flags &&
         a.mark == b.mark;
}

// --- tables --------------------------------------------------------------------------

TEST_F(MeshEdgeListTest, AFoldIsReflexFromOneHundredThousandthInFrontUnlessBothTrianglesAreFlagged) {
  // Triangle 0 lies in the plane z = 0 with its normal along -z (the mesh's
  // winding); the far corner of triangle 1 sits at height h over that plane.
  struct Case {
    float height;  // along triangle 0's normal
    int flag0, flag1;
    bool convex;
  };
  const Case cases[] = {
      {-0.5f, 0, 0, true},  {0.5f, 0, 0, false}, {1e-5f, 0, 0, false}, {2e-5f, 0, 0, false},
      {5e-6f, 0, 0, true},  {0.5f, 1, 0, false}, {0.5f, 0, 2, false},  {0.5f, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " flags " << c.flag0 << "," << c.flag1);
    MeshHandle mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    const float3 normal0 = [&] {
      mesh->Update();
      return mesh->GetTriangleNormal(0);
    }();
    mesh->SetVertexPoint(3, float3(1, 1, 0) + normal0 * c.height);
    mesh->SetTriangleFlag(0, c.flag0);
    mesh->SetTriangleFlag(1, c.flag1);
    mesh->Update();
    mesh->BuildEdges();
    const MeshEdgeList& edges = mesh->GetEdgeList();
    const int shared = edges.FindEdge(2, 1, false);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(bool(edges.GetEdge(shared).flags & EDGE_CONVEX), c.convex);
  }
}

TEST_F(MeshEdgeListTest, AnEdgeWhoseCosineEqualsTheLimitDoesNotJoinFaces) {
  MeshHandle mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.3f}}, {{0, 1, 2}, {2, 1, 3}});
  mesh->Update();
  mesh->BuildEdges();
  const MeshEdge& shared = mesh->GetEdgeList().GetEdge(mesh->GetEdgeList().FindEdge(2, 1, false));
  const float cosine = shared.cosine;
  ASSERT_LT(cosine, 1.0f);
  struct Case {
    float limit;
    int faces;
  };
  for (Case c : {Case{cosine, 2}, {std::nextafter(cosine, -1.0f), 1}, {std::nextafter(cosine, 2.0f), 2}}) {
    MeshFaceList faces;
    faces.Build(*mesh, mesh->GetEdgeList(), c.limit);
    EXPECT_EQ(faces.GetFaceCount(), c.faces) << c.limit;
  }
}

TEST_F(MeshEdgeListTest, ExtraTrianglesOnOneEdgeOpenTheListAndTheLastReverseWalkerStays) {
  // Triangle 0 walks 0 to 1; the others hang on the same edge, walking it back
  // (1 to 0) or the same way (0 to 1, which makes a record of its own).
  struct Case {
    std::vector<int3> triangles;
    uint32_t triangle1;   // on the first record of the edge
    int recordsOnEdge;    // records stored as 0 to 1 or 1 to 0
  };
  const Case cases[] = {
      {{{0, 1, 2}, {1, 0, 3}, {1, 0, 4}}, 2, 1},
      {{{0, 1, 2}, {1, 0, 3}, {1, 0, 4}, {1, 0, 5}}, 3, 1},
      {{{0, 1, 2}, {0, 1, 3}, {1, 0, 4}}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triangles.size());
    MeshHandle mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, c.triangles);
    mesh->Update();
    mesh->BuildEdges();
    const MeshEdgeList& edges = mesh->GetEdgeList();
    EXPECT_FALSE(edges.IsClosed());
    const int first = edges.FindEdge(1, 0, false);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(edges.GetEdge(first).triangle1, c.triangle1);
    EXPECT_EQ(edges.GetEdge(first).corner1From, 1);  // the walker's corner holding 0
    int onEdge = 0;
    for (int i = 0; i < edges.GetEdgeCount(); ++i) {
      const MeshEdge& edge = edges.GetEdge(i);
      onEdge += (edge.from == 0 && edge.to == 1) || (edge.from == 1 && edge.to == 0);
    }
    EXPECT_EQ(onEdge, c.recordsOnEdge);
  }
}

TEST_F(MeshEdgeListTest, OutlineSimplification) {
  struct Case {
    std::vector<uint32_t> outline, simplified;
  };
  const Case cases[] = {
      {{7, 8, 7, 9}, {7, 9}},                  // x y x z
      {{1, 2, 3, 4}, {1, 2, 3, 4}},            // no repeat
      {{1, 2, 1}, {1}},                        // shrinks below three: stops
      {{5, 1, 2, 3, 1}, {1, 2, 3}},            // 1 5 1 across the wrap
      {{3, 4, 1, 2, 3, 9}, {3, 4, 1, 2}},      // 3 9 3 across the wrap
      {{1, 2, 3, 4, 5, 4}, {1, 2, 3, 4}},      // 4 5 4 at the end
      {{1, 2, 3, 2, 5, 6}, {1, 2, 5, 6}},      // 2 3 2 in the middle
      {{1, 2, 3, 2, 1, 6}, {1, 2}},            // 2 3 2, then 1 6 1 across the wrap
      {{2, 1, 2, 3, 2, 4}, {2, 3, 2, 4}},      // after a cut at the start it resumes past the end
      {{6, 1, 2}, {6, 1, 2}},
      {{1, 2}, {1, 2}},                        // fewer than three: left alone
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> outline = c.outline;
    MeshFaceList::SimplifyOutline(outline);
    EXPECT_EQ(outline, c.simplified) << testing::PrintToString(c.outline);
  }
}

TEST_F(MeshEdgeListTest, AClosedFanSimplifiesToItsRim) {
  // Four coplanar triangles round a centre: the face build walks back over the
  // centre, and the simplification cuts the spike away.
  MeshHandle fan = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                            {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
  fan->Update();
  fan->BuildFaces(0.9999f);
  ASSERT_EQ(fan->GetFaceList().GetFaceCount(), 1);
  std::vector<uint32_t> rim = fan->GetFaceList().GetFace(0).outline;
  ASSERT_EQ(rim.size(), 4u);
  std::rotate(rim.begin(), std::find(rim.begin(), rim.end(), 1u), rim.end());
  EXPECT_EQ(rim, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(MeshEdgeListTest, FindFaceOfTriangleMatchesAnyDirectedEdgeOnAnOutline) {
  MeshHandle mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
                             {{0, 1, 2}, {0, 2, 3}, {0, 4, 1}});
  mesh->Update();
  mesh->BuildFaces(0.9999f);
  const MeshFaceList& faces = mesh->GetFaceList();
  ASSERT_EQ(faces.GetFaceCount(), 2);
  struct Case {
    uint32_t a, b, c;
    int face;
  };
  const Case cases[] = {
      {0, 1, 2, 0}, {2, 3, 0, 0}, {9, 2, 3, 0},  // b to c on the outline
      {2, 1, 0, 1},                             // 1 to 0 runs round the second face only
      {3, 2, 1, -1}, {0, 4, 1, 1}, {7, 8, 9, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(faces.FindFaceOfTriangle(c.a, c.b, c.c), c.face) << c.a << c.b << c.c;
}

TEST_F(MeshEdgeListTest, TrianglesNamingMissingVerticesGiveEmptyListsThatAreNotClosed) {
  MeshHandle mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  mesh->Update();
  mesh->BuildFaces(0.9999f);
  ASSERT_EQ(mesh->GetEdgeList().GetEdgeCount(), 3);
  // A damaged file: the index buffer names a vertex past the end.
  mesh->GetIndexBuffer()->SetTriangle(1, 0, 7, 1);
  mesh->MarkEdit();
  Checks().clear();
  mesh->BuildFaces(0.9999f);
  EXPECT_EQ(mesh->GetEdgeList().GetEdgeCount(), 0);
  EXPECT_FALSE(mesh->GetEdgeList().IsClosed());
  EXPECT_FALSE(mesh->GetFlags() & MESH_EDGES_CLOSED);
  EXPECT_EQ(mesh->GetFaceList().GetFaceCount(), 0);
  EXPECT_GE(CountChecks("Invalid triangle index: 1=7"), 1);
  EXPECT_TRUE(LogHas("MeshEdgeList::Build"));
}

TEST_F(MeshEdgeListTest, AnEmptyMeshHasEmptyClosedLists) {
  MeshHandle mesh = MakeMesh({}, {});
  mesh->BuildFaces(0.9999f);
  EXPECT_EQ(mesh->GetEdgeList().GetEdgeCount(), 0);
  EXPECT_TRUE(mesh->GetEdgeList().IsClosed());
  EXPECT_EQ(mesh->GetFaceList().GetFaceCount(), 0);
}

// --- properties on random meshes -------------------------------------------------------

TEST_F(MeshEdgeListTest, HashedBuildEqualsTheLinearBuildOnRandomMeshes) {
  std::mt19937 rng(9601);
  for (int round = 0; round < 3000; ++round) {
    MeshHandle mesh = Make(random_meshes::AnyMesh(rng));
    MeshEdgeList built;
    built.Build(*mesh);
    const ReferenceEdges reference = LinearBuild(*mesh);
    ASSERT_EQ(built.GetEdgeCount(), int(reference.edges.size())) << "round " << round;
    ASSERT_EQ(built.IsClosed(), reference.closed) << "round " << round;
    for (int i = 0; i < built.GetEdgeCount(); ++i)
      ASSERT_TRUE(SameRecord(built.GetEdge(i), reference.edges[size_t(i)])) << "round " << round << " edge " << i;
    EXPECT_EQ(built.GetPassCounter(), 0u);
  }
}

TEST_F(MeshEdgeListTest, ClosedHoldsExactlyWhenEveryEdgeHasTwoOppositeWalks) {
  std::mt19937 rng(9602);
  int closedSeen = 0;
  for (int round = 0; round < 3000; ++round) {
    MeshHandle mesh = Make(random_meshes::AnyMesh(rng));
    MeshEdgeList built;
    built.Build(*mesh);
    // Directed walks over the shared positions.
    std::map<std::pair<uint32_t, uint32_t>, int> walks;
    const std::vector<uint32_t>& shared = mesh->GetPositionIndex();
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
      const int3 tri = mesh->GetTriangle(t);
      const uint32_t p[3] = {shared[size_t(tri.x)], shared[size_t(tri.y)], shared[size_t(tri.z)]};
      for (int k = 0; k < 3; ++k) ++walks[{p[k], p[(k + 1) % 3]}];
    }
    bool everyEdgePaired = true;
    for (const auto& [walk, count] : walks) {
      const auto [a, b] = walk;
      // An edge from a point to itself is its own reverse: two walks pair it.
      const int back = a == b ? count - 1 : walks.count({b, a}) ? walks.at({b, a}) : 0;
      if (count != 1 + (a == b) || back != 1) everyEdgePaired = false;
    }
    ASSERT_EQ(built.IsClosed(), everyEdgePaired) << "round " << round;
    closedSeen += built.IsClosed();
  }
  EXPECT_GT(closedSeen, 500);  // the closed kinds really were closed
}

TEST_F(MeshEdgeListTest, FaceOutlinesAreCyclesOfTheirTrianglesEdges) {
  std::mt19937 rng(9603);
  for (int round = 0; round < 3000; ++round) {
    MeshHandle mesh = Make(random_meshes::AnyMesh(rng));
    const float limit = random_meshes::Chance(rng, 0.5) ? 0.9999f : random_meshes::Uniform(rng, -1, 1);
    MeshEdgeList edges;
    edges.Build(*mesh);
    MeshFaceList faces;
    faces.Build(*mesh, edges, limit);

    // The faces are the components of triangles joined across edges above the
    // limit, numbered by their lowest triangle.
    const int count = mesh->GetTriangleCount();
    std::vector<int> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int t) {
      while (parent[size_t(t)] != t) t = parent[size_t(t)] = parent[size_t(parent[size_t(t)])];
      return t;
    };
    for (int i = 0; i < edges.GetEdgeCount(); ++i) {
      const MeshEdge& edge = edges.GetEdge(i);
      if (!edge.HasSecondTriangle() || !(edge.cosine > limit)) continue;
      const int a = find(int(edge.triangle0)), b = find(int(edge.triangle1));
      parent[size_t(std::max(a, b))] = std::min(a, b);
    }
    std::map<int, int> faceOfRoot;
    for (int t = 0; t < count; ++t) faceOfRoot.try_emplace(find(t), int(faceOfRoot.size()));
    ASSERT_EQ(faces.GetFaceCount(), int(faceOfRoot.size())) << "round " << round;

    for (const auto& [root, f] : faceOfRoot) {
      const MeshPolygon& face = faces.GetFace(f);
      const int3 seed = mesh->GetTriangle(root);
      ASSERT_EQ(face.normal, mesh->GetTriangleNormal(root));
      ASSERT_EQ(face.flags, uint32_t(mesh->GetTriangleFlag(root)));
      ASSERT_GE(face.outline.size(), 3u);
      ASSERT_EQ(face.outline[0], uint32_t(seed.x)) << "round " << round;
      // Every step round the outline walks an edge of a triangle of this face.
      const size_t n = face.outline.size();
      for (size_t i = 0; i < n; ++i) {
        const uint32_t a = face.outline[i], b = face.outline[(i + 1) % n];
        bool walked = false;
        for (int t = 0; t < count && !walked; ++t) {
          if (find(t) != root) continue;
          const int3 tri = mesh->GetTriangle(t);
          const uint32_t c[3] = {uint32_t(tri.x), uint32_t(tri.y), uint32_t(tri.z)};
          for (int k = 0; k < 3; ++k) walked = walked || (c[k] == a && c[(k + 1) % 3] == b);
        }
        ASSERT_TRUE(walked) << "round " << round << " face " << f << " step " << a << "-" << b;
      }
    }
  }
}

}  // namespace
