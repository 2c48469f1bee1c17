// The mesh editing operations on meshes of the recording render device: the
// cases of each operation as tables, then properties on seeded random meshes
// and random sequences of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/MeshEditing.h"
#include "render/MeshFixture.h"
#include "render/RandomMeshes.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

class MeshEditingTest : public MeshFixture {
 protected:
  // Make gives each triangle t the flag data.flags[t]; triangles past the end of data.flags keep
  // whatever MakeMesh gave them, so an empty flags list sets none. Update runs only after the
  // flags are written, so each test starts from a mesh that already holds both its triangles and
  // its flags.
  static MeshHandle Make(const MeshData& data, uint32_t format = VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1) {
    MeshHandle mesh = MakeMesh(data.points, data.triangles, format);
    for (size_t t = 0; t < data.flags.size(); ++t) mesh->SetTriangleFlag(int(t), data.flags[t]);
    mesh->Update();
    return mesh;
  }
  // Triangles, Flags and Points read the mesh back in index order, so one EXPECT_EQ compares a
  // whole mesh against a row of a case table.
  static std::vector<int3> Triangles(const Mesh& mesh) {
    std::vector<int3> triangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) triangles.push_back(mesh.GetTriangle(t));
    return triangles;
  }
  static std::vector<int> Flags(const Mesh& mesh) {
    std::vector<int> flags;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) flags.push_back(mesh.GetTriangleFlag(t));
    return flags;
  }
  static std::vector<float3> Points(const Mesh& mesh) {
    std::vector<float3> points;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) points.push_back(mesh.GetVertexPoint(i));
    return points;
  }
  // Every corner names a vertex of the mesh.
  static bool CornersInside(const Mesh& mesh) {
    // Casting to unsigned folds the negative check into the upper bound: a corner of -1 becomes
    // the largest unsigned value and fails the same comparison as a corner equal to the count.
    const unsigned count = unsigned(mesh.GetVertexCount());
    for (const int3& t : Triangles(mesh))
      if (unsigned(t.x) >= count || unsigned(t.y) >= count || unsigned(t.z) >= count) return false;
    return true;
  }
};

// A point with a NaN coordinate lies at no finite distance from anything, and since NaN compares
// unequal even to itself, the collapse test below matches such points with std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- delete ----------------------------------------------------------------------------

TEST_F(MeshEditingTest, DeletingATriangleMovesTheLaterOnesDownWithTheirFlags) {
  // A square cut along 0-2 plus a third triangle over vertices 1, 3 and 2. The flags 5, 6 and 7
  // mark each triangle, so the tables show which one moved down; deleting triangle 0, for example,
  // leaves {0, 2, 3} at index 0 with its flag 6.
  const MeshData data{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}}, {5, 6, 7}};
  struct Case {
    int deleted;
    std::vector<int3> triangles;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {0, {{0, 2, 3}, {1, 3, 2}}, {6, 7}},
      {1, {{0, 1, 2}, {1, 3, 2}}, {5, 7}},
      {2, {{0, 1, 2}, {0, 2, 3}}, {5, 6}},  // the last: only the count shrinks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    MeshHandle mesh = Make(data);
    DeleteMeshTriangle(*mesh, c.deleted);
    EXPECT_EQ(Triangles(*mesh), c.triangles);
    EXPECT_EQ(Flags(*mesh), c.flags);
    // Deleting a triangle leaves every vertex and its point in place, even ones no triangle uses
    // any more.
    EXPECT_EQ(Points(*mesh), data.points);
    EXPECT_TRUE(mesh->GetFlags() & MESH_CHANGED);
  }
}

TEST_F(MeshEditingTest, DeletingATriangleOutsideTheMeshIsLoggedAndChangesNothing) {
  MeshHandle mesh = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {4}});
  const uint32_t flags = mesh->GetFlags();
  // -1 lies below the range, 1 equals the triangle count and 1000 lies far above it; each call is
  // expected to log under the function's name.
  for (int bad : {-1, 1, 1000}) {
    DeleteMeshTriangle(*mesh, bad);
    EXPECT_TRUE(LogHas("DeleteMeshTriangle")) << bad;
  }
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}}));
  // A refused delete must not set MESH_CHANGED or any other mesh flag.
  EXPECT_EQ(mesh->GetFlags(), flags);
}

// Five attributes per vertex, so each vertex spans several words; the test checks that dropping a
// vertex keeps every vertex's colour and second UV set with its own point.
TEST_F(MeshEditingTest, VerticesKeepEveryWordThroughAResize) {
  const uint32_t format = VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_UV1 | VERTEX_UV2;
  // Vertex 3 at (9, 9, 9) is named by no triangle, and triangle 1 reuses vertices 0 to 2 in
  // reverse winding.
  MeshHandle mesh = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {{0, 1, 2}, {2, 1, 0}}, {}}, format);
  for (int i = 0; i < 4; ++i) {
    // A different colour and UV for each vertex, so any word taken from a neighbouring vertex
    // would show up in the comparison.
    mesh->SetVertexColor(i, 0xFF000010u + uint32_t(i));
    mesh->GetVertexBuffer()->SetUV(i, 1, float(i), 0.5f);
  }
  // After triangle 1 goes, vertex 3 is unused. Because it is the last vertex, vertices 0 to 2 keep
  // their numbers and their data must match index for index.
  DeleteMeshTriangle(*mesh, 1);
  RemoveUnusedVertices(*mesh);
  ASSERT_EQ(mesh->GetVertexCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mesh->GetVertexBuffer()->GetColor(i, 0), 0xFF000010u + uint32_t(i));
    EXPECT_EQ(mesh->GetVertexBuffer()->GetUV(i, 1), float2(float(i), 0.5f));
  }
}

// --- collapse --------------------------------------------------------------------------

TEST_F(MeshEditingTest, CollapsingAVertex) {
  // The expected points are the case's points with the collapsed vertex erased: the vertex leaves
  // the list, and every later vertex moves down by one.
  struct Case {
    const char* what;
    MeshData mesh;
    int vertex;
    std::vector<int3> triangles;
    std::vector<int> flags;
  };
  const std::vector<float3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Worked cases: collapsing quad corner 3 makes {0, 2, 3} degenerate, so it and its flag 2 go. In
  // the shared-corner case, vertices 1 and 3 are both at distance 1 from vertex 0, and the
  // expected {0, 1, 2} with flag 2 shows vertex 1 was chosen: {0, 1, 2} becomes {1, 1, 2} and
  // goes, while {0, 2, 3} becomes {1, 2, 3} and is renumbered. In the equal-distances case, vertex
  // 1 is again chosen over 2, 3 and 4, giving {1, 3, 4}, renumbered to {0, 2, 3}.
  const Case cases[] = {
      {"a corner of a lone triangle", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {3}}, 0, {}, {}},
      {"a corner of a quad", {quad, {{0, 1, 2}, {0, 2, 3}}, {1, 2}}, 3, {{0, 1, 2}}, {1}},
      {"the shared corner of a quad", {quad, {{0, 1, 2}, {0, 2, 3}}, {1, 2}}, 0, {{0, 1, 2}}, {2}},
      {"a vertex no triangle uses",
       {{{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {2, 4, 3}}, {1, 2}},
       1,
       {{0, 1, 2}, {1, 3, 2}},
       {1, 2}},
      {"the first of equal distances wins",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}, {2, 3, 0}}, {1, 2, 3}},
       0,
       {{0, 2, 3}, {1, 2, 0}},
       {2, 3}},
      // v at two corners: the other one would be left naming a neighbour.
      {"a triangle holding the vertex twice",
       {{{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}, {0.5f, 0, 0}, {0, 2, 0}}, {{3, 4, 5}, {3, 3, 1}, {0, 1, 2}}, {1, 2, 3}},
       3,
       {{0, 1, 2}},
       {3}},
      // No neighbour at a finite distance below 1e24: nowhere to move the corner.
      {"only itself as neighbour", {{{0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0}}, {{0, 2, 3}, {1, 1, 1}}, {1, 2}},
       1, {{0, 1, 2}}, {1}},
      {"neighbours too far", {{{0, 0, 0}, {1e30f, 0, 0}, {0, 1e30f, 0}, {1, 1, 1}}, {{0, 1, 2}}, {1}}, 0, {}, {}},
      {"neighbours not numbers", {{{0, 0, 0}, {kNaN, 0, 0}, {0, kNaN, 0}}, {{0, 1, 2}}, {1}}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshHandle mesh = Make(c.mesh);
    // The points are built before the collapse runs, from the case's own data, so they do not
    // depend on the mesh under test.
    std::vector<float3> points = c.mesh.points;
    points.erase(points.begin() + c.vertex);
    CollapseVertexToNearest(*mesh, c.vertex);
    EXPECT_EQ(Triangles(*mesh), c.triangles);
    EXPECT_EQ(Flags(*mesh), c.flags);
    ASSERT_EQ(mesh->GetVertexCount(), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      const float3 p = mesh->GetVertexPoint(int(i));
      // NaN points never compare equal, so they are matched by NaN position instead. In the NaN
      // case, one neighbour has NaN in x and the other has NaN in y.
      EXPECT_TRUE(p == points[i] || (std::isnan(p.x) && std::isnan(points[i].x)) ||
                  (std::isnan(p.y) && std::isnan(points[i].y)))
          << i;
    }
  }
}

// -1 and 3, which equals the vertex count, both lie outside the vertices 0 to 2.
TEST_F(MeshEditingTest, CollapsingAVertexOutsideTheMeshIsLoggedAndChangesNothing) {
  MeshHandle mesh = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
  const uint32_t flags = mesh->GetFlags();
  for (int bad : {-1, 3}) CollapseVertexToNearest(*mesh, bad);
  EXPECT_TRUE(LogHas("CollapseVertexToNearest"));
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(mesh->GetFlags(), flags);
}

// --- weld and unused vertices ----------------------------------------------------------

TEST_F(MeshEditingTest, WeldingVertices) {
  // removed is the expected return value of WeldVertices, and vertices is the count left after the
  // weld.
  struct Case {
    const char* what;
    MeshData mesh;
    float distance;
    int removed;
    int vertices;
    std::vector<int3> triangles;
    std::vector<int> flags;
  };
  // In the coincident case, vertex 3 shares a point with vertex 1 and is welded into it. {1, 3, 2}
  // becomes {1, 1, 2} and goes with its flag 2, while {3, 4, 2} becomes {1, 4, 2}, renumbered to
  // {1, 3, 2}. The next two cases show the distance test is inclusive: 0.5 welds, and the float
  // just below 0.5 does not.
  const Case cases[] = {
      {"coincident pair: the triangle on both goes",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}}, {1, 2, 3}},
       0.0f, 1, 4, {{0, 1, 2}, {1, 3, 2}}, {1, 3}},
      {"exactly at the distance", {{{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {1}}, 0.5f, 1, 2, {}, {}},
      {"just beyond the distance", {{{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {1}},
       std::nextafter(0.5f, 0.0f), 0, 3, {{0, 1, 2}}, {1}},
      // 1 is absorbed by 0, so it absorbs nothing: 2 lies beyond 0 and survives.
      {"absorbed vertices absorb nothing", {{{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}, {0, 5, 0}}, {{0, 2, 3}}, {1}},
       1.0f, 1, 3, {{0, 1, 2}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshHandle mesh = Make(c.mesh);
    const uint32_t flags = mesh->GetFlags();
    EXPECT_EQ(WeldVertices(*mesh, c.distance), c.removed);
    EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
    EXPECT_EQ(Triangles(*mesh), c.triangles);
    EXPECT_EQ(Flags(*mesh), c.flags);
    // When nothing welds, the mesh flags are compared whole, so not even MESH_CHANGED may be set.
    if (c.removed == 0) {
      EXPECT_EQ(mesh->GetFlags(), flags);  // untouched
    }
  }
}

TEST_F(MeshEditingTest, RemovingUnusedVertices) {
  // Every vertex is used, so removal is a no-op that leaves the flags and the count as they were.
  MeshHandle all = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}});
  const uint32_t flags = all->GetFlags();
  RemoveUnusedVertices(*all);
  EXPECT_EQ(all->GetFlags(), flags);
  EXPECT_EQ(all->GetVertexCount(), 3);

  // Vertices 0 and 2 are unused. The survivors 1, 3 and 4 become 0, 1 and 2 in their old order,
  // their triangles are renumbered to match, and the flags stay with their triangles.
  MeshHandle some = Make({{{9, 9, 9}, {0, 0, 0}, {8, 8, 8}, {1, 0, 0}, {0, 1, 0}}, {{1, 3, 4}, {4, 3, 1}}, {6, 7}});
  RemoveUnusedVertices(*some);
  EXPECT_EQ(Points(*some), (std::vector<float3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(Triangles(*some), (std::vector<int3>{{0, 1, 2}, {2, 1, 0}}));
  EXPECT_EQ(Flags(*some), (std::vector<int>{6, 7}));
}

TEST_F(MeshEditingTest, OperationsRefuseTrianglesThatNameMissingVertices) {
  MeshHandle mesh = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 1}}, {}});
  // Corner 9 lies beyond the four vertices. Every operation below must log and refuse, including
  // the delete of triangle 0, which is itself valid; the weld at distance 10 would otherwise merge
  // every vertex.
  mesh->GetIndexBuffer()->SetTriangle(1, 0, 9, 1);  // a damaged file
  WeldVertices(*mesh, 10.0f);
  RemoveUnusedVertices(*mesh);
  CollapseVertexToNearest(*mesh, 0);
  DeleteMeshTriangle(*mesh, 0);
  EXPECT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetTriangleCount(), 2);
  for (const char* name : {"WeldVertices", "RemoveUnusedVertices", "CollapseVertexToNearest", "DeleteMeshTriangle"})
    EXPECT_TRUE(LogHas(std::string(name) + ": a triangle names a vertex outside")) << name;
}

// --- copy ------------------------------------------------------------------------------

TEST_F(MeshEditingTest, CopyingContentWithoutUVsGivesZeroUVs) {
  // The source's format has no UVs, and vertex 1 gets a normal the test can trace into the
  // destination.
  MeshHandle source = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {5}}, VERTEX_POS | VERTEX_NORMAL);
  source->SetVertexNormal(1, {0, 0, 1});
  // The destination has more vertices and triangles than the source, which shows what happens past
  // the source's counts.
  MeshHandle destination = Make({{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {{0, 1, 2}, {1, 2, 3}}, {}});
  for (int i = 0; i < 4; ++i) destination->SetVertexUV(i, {0.5f, 0.5f});
  // The source's three vertices and one triangle overwrite the first ones of the destination.
  // Destination vertex 3 and triangle 1, {1, 2, 3}, keep their own data, and triangle 1 keeps the
  // flag 0 it was made with.
  CopyMeshContent(*destination, *source);
  EXPECT_EQ(Points(*destination), (std::vector<float3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}}));
  EXPECT_EQ(destination->GetVertexNormal(1), float3(0, 0, 1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(destination->GetVertexUV(i), float2(0, 0));
  EXPECT_EQ(destination->GetVertexUV(3), float2(0.5f, 0.5f));  // past the source: untouched
  EXPECT_EQ(Triangles(*destination), (std::vector<int3>{{0, 1, 2}, {1, 2, 3}}));
  EXPECT_EQ(Flags(*destination), (std::vector<int>{5, 0}));
}

// The table gives the format rule: a destination that was never initialised gets POS | NORMAL,
// while an initialised one keeps its own attributes. In both cases UV1 is then added or removed by
// withUV, so POS | UV1 without UVs becomes POS.
TEST_F(MeshEditingTest, CopyingAMeshTakesTheDestinationsFormatAndTheUVChoice) {
  MeshHandle source = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {5}});
  source->SetVertexUV(2, {0.25f, 0.75f});
  struct Case {
    bool destinationMade;
    uint32_t destinationFormat;
    bool withUV;
    uint32_t format;
  };
  const Case cases[] = {
      {false, 0, true, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1},
      {false, 0, false, VERTEX_POS | VERTEX_NORMAL},
      {true, VERTEX_POS | VERTEX_DIFFUSE, true, VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1},
      {true, VERTEX_POS | VERTEX_UV1, false, VERTEX_POS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Only the made cases call Init, with 1 vertex and 1 triangle, fewer than the source has, so
    // CopyMesh must grow the destination.
    MeshHandle destination(new Mesh("", ""));
    if (c.destinationMade) {
      ASSERT_TRUE(destination->Init(1, 1, c.destinationFormat));
    }
    CopyMesh(*destination, *source, c.withUV);
    ASSERT_NE(destination->GetVertexBuffer(), nullptr);
    EXPECT_EQ(destination->GetVertexBuffer()->GetFormat(), c.format);
    EXPECT_EQ(Points(*destination), Points(*source));
    EXPECT_EQ(Triangles(*destination), Triangles(*source));
    EXPECT_EQ(Flags(*destination), Flags(*source));
    // The UV of vertex 2 is only compared when UVs were asked for, because otherwise the format
    // has no UV to read.
    if (c.withUV) {
      EXPECT_EQ(destination->GetVertexUV(2), float2(0.25f, 0.75f));
    }
  }
}

TEST_F(MeshEditingTest, CopyingAMeshOntoItselfChangesNothing) {
  MeshHandle mesh = Make({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {5}});
  const uint32_t flags = mesh->GetFlags();
  // Even with withUV false, the format below keeps VERTEX_UV1: copying a mesh onto itself does not
  // apply the UV choice or set any mesh flag.
  CopyMesh(*mesh, *mesh, false);
  EXPECT_EQ(Points(*mesh), (std::vector<float3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}}));
  EXPECT_EQ(mesh->GetVertexBuffer()->GetFormat(), uint32_t(VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1));
  EXPECT_EQ(mesh->GetFlags(), flags);
}

// --- normals ---------------------------------------------------------------------------

TEST_F(MeshEditingTest, VertexNormalsWeighTheFaceNormalsByTheirAngles) {
  // A box corner meets three faces at right angles, some of them split into two
  // triangles there: weighted by angle, each face counts alike.
  MeshData box;
  // Bits 0, 1 and 2 of i give x, y and z, so vertex 6 is (0, 1, 1) and vertex 7 is (1, 1, 1).
  for (int i = 0; i < 8; ++i) box.points.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  // Each quad is cut along q[0]-q[2]. Vertex 0 is q[0] on three faces, so it has two 45-degree
  // triangles per face, which weigh the same as one 90-degree corner on a face left uncut.
  for (const auto& q : quads) box.triangles.insert(box.triangles.end(), {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}});
  MeshHandle mesh = Make(box);
  // ComputeVertexNormals returns 8 here, the mesh's vertex count.
  EXPECT_EQ(ComputeVertexNormals(*mesh), 8);
  for (int i = 0; i < 8; ++i) {
    const float3 n = mesh->GetVertexNormal(i);
    // At a corner, the three faces weighted alike point along the diagonal from the box centre;
    // for vertex 7, that is (0.5, 0.5, 0.5) normalised.
    const float3 outward = box.points[size_t(i)] - float3(0.5f, 0.5f, 0.5f);
    const float3 along = n.Dot(outward) > 0 ? outward : -outward;  // whichever side the winding faces
    EXPECT_NEAR((n - along.GetNormalized()).Length(), 0.0f, 1e-6f) << i;
  }
}

TEST_F(MeshEditingTest, SplitUnusedAndDegenerateVerticesGetTheirOwnNormals) {
  // Two triangles folded along x = 0 on split vertices, an unused vertex and a
  // triangle with a repeated corner.
  MeshHandle mesh = Make({{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}},
                          {{0, 1, 2}, {3, 4, 5}, {7, 7, 0}},
                          {}});
  // Vertices 0 and 3 share a point, as do 1 and 5, yet each copy must take only its own triangle's
  // normal. The return value is still 8, which counts the unused and the degenerate vertices too.
  EXPECT_EQ(ComputeVertexNormals(*mesh), 8);
  EXPECT_NEAR((mesh->GetVertexNormal(0) - mesh->GetTriangleNormal(0)).Length(), 0.0f, 1e-6f);
  EXPECT_NEAR((mesh->GetVertexNormal(3) - mesh->GetTriangleNormal(1)).Length(), 0.0f, 1e-6f);
  EXPECT_NE(mesh->GetTriangleNormal(0), mesh->GetTriangleNormal(1));
  // Vertex 6 is used by nothing, and vertex 7 appears only in {7, 7, 0}, which has no area; both
  // get exactly zero.
  EXPECT_EQ(mesh->GetVertexNormal(6), float3(0, 0, 0));
  EXPECT_EQ(mesh->GetVertexNormal(7), float3(0, 0, 0));
}

// --- properties ------------------------------------------------------------------------

TEST_F(MeshEditingTest, RandomEditSequencesNeverLeaveACornerOutsideTheMesh) {
  // A fixed seed makes every round reproducible: 1500 meshes, each taking 8 random steps.
  std::mt19937 rng(9611);
  for (int round = 0; round < 1500; ++round) {
    MeshHandle mesh = Make(random_meshes::AnyMesh(rng));
    for (int step = 0; step < 8; ++step) {
      const int vertices = mesh->GetVertexCount(), triangles = mesh->GetTriangleCount();
      // Ops 0 to 4 are delete, collapse, weld, remove-unused and normals; any other value copies
      // the mesh.
      const int op = random_meshes::Pick(rng, 6);
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
      switch (op) {
        case 0:
          // On an empty mesh, the edit is skipped, but the invariants after the switch are still
          // checked.
          if (triangles == 0) break;
          DeleteMeshTriangle(*mesh, random_meshes::Pick(rng, triangles));
          ASSERT_EQ(mesh->GetTriangleCount(), triangles - 1);
          break;
        case 1:
          if (vertices == 0) break;
          CollapseVertexToNearest(*mesh, random_meshes::Pick(rng, vertices));
          // A collapse always removes exactly one vertex and may drop triangles that become
          // degenerate, but never adds any.
          ASSERT_EQ(mesh->GetVertexCount(), vertices - 1);
          ASSERT_LE(mesh->GetTriangleCount(), triangles);
          break;
        case 2: {
          const int removed = WeldVertices(*mesh, random_meshes::Uniform(rng, 0.0f, 0.5f));
          ASSERT_EQ(mesh->GetVertexCount(), vertices - removed);
          break;
        }
        case 3: {
          RemoveUnusedVertices(*mesh);
          std::set<int> used;
          for (const int3& t : Triangles(*mesh)) used.insert({t.x, t.y, t.z});
          // Once unused vertices are gone, the distinct corner numbers must count exactly the
          // vertices; CornersInside below rules out corners past the end.
          ASSERT_EQ(int(used.size()), mesh->GetVertexCount());
          break;
        }
        case 4:
          mesh->Update();
          // The return value must equal the vertex count taken before this step.
          ASSERT_EQ(ComputeVertexNormals(*mesh), vertices);
          break;
        default: {
          MeshHandle copy(new Mesh("", ""));
          // The copy replaces the mesh, so later steps edit a mesh made by CopyMesh, with or
          // without UVs.
          CopyMesh(*copy, *mesh, random_meshes::Chance(rng, 0.5));
          ASSERT_EQ(Triangles(*copy), Triangles(*mesh));
          mesh = std::move(copy);
          break;
        }
      }
      ASSERT_TRUE(CornersInside(*mesh));
      // The fixture's Checks list must stay empty after every step; on failure, the first entry is
      // printed.
      ASSERT_TRUE(Checks().empty()) << Checks().front();
    }
  }
}

TEST_F(MeshEditingTest, ClosedMeshesStayClosedUnderWeldingAndDroppingUnusedVertices) {
  std::mt19937 rng(9612);
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    MeshData data = random_meshes::Chance(rng, 0.5) ? random_meshes::Icosphere(rng, random_meshes::Pick(rng, 2))
                                                    : random_meshes::Box(rng);
    if (random_meshes::Chance(rng, 0.5)) data = random_meshes::SplitVertices(data);
    // Stray vertices, some at the mesh's own points.
    for (int stray = random_meshes::Pick(rng, 4); stray > 0; --stray) {
      data.points.push_back(random_meshes::Chance(rng, 0.5)
                                ? data.points[size_t(random_meshes::Pick(rng, int(data.points.size())))]
                                : float3(random_meshes::Uniform(rng, -9, 9), 0, 0));
    }
    MeshHandle mesh = Make(data);
    mesh->BuildEdges();
    // The test needs a closed mesh to start with, so its later closure checks mean something.
    ASSERT_TRUE(mesh->GetEdgeList().IsClosed());
    const int triangles = mesh->GetTriangleCount();

    // Distance 0 merges only exact duplicates. On a closed mesh, that must remove no triangle and
    // keep every edge paired.
    WeldVertices(*mesh, 0.0f);
    mesh->Update();
    mesh->BuildEdges();
    ASSERT_TRUE(mesh->GetEdgeList().IsClosed());
    ASSERT_EQ(mesh->GetTriangleCount(), triangles);
    // Welded: every position once.
    mesh->BuildPositionIndex();
    ASSERT_EQ(int(mesh->GetDistinctPositionCount()), mesh->GetVertexCount());

    // Dropping the stray vertices renumbers the corners; the mesh must stay closed, with the same
    // triangle count.
    RemoveUnusedVertices(*mesh);
    mesh->Update();
    mesh->BuildEdges();
    ASSERT_TRUE(mesh->GetEdgeList().IsClosed());
    ASSERT_EQ(mesh->GetTriangleCount(), triangles);
  }
}

TEST_F(MeshEditingTest, NormalsAreUnitWhereANonDegenerateTriangleMeetsAVertexAndZeroElsewhere) {
  std::mt19937 rng(9613);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    MeshData data;
    switch (random_meshes::Pick(rng, 3)) {
      case 0:
        data = random_meshes::Icosphere(rng, random_meshes::Pick(rng, 2));
        break;
      case 1:
        data = random_meshes::SplitVertices(random_meshes::Box(rng));
        break;
      default:
        // Random points, so no two triangles cancel exactly; repeated corners
        // and duplicated positions make degenerate triangles.
        data = random_meshes::Soup(rng, 3 + random_meshes::Pick(rng, 12), 1 + random_meshes::Pick(rng, 12), 0.15, true,
                                   false);
        break;
    }
    // A triangle over the same three points as an earlier one (either winding)
    // could cancel it exactly: keep the first.
    auto pointOf = [&](int i) {
      return int(std::find(data.points.begin(), data.points.end(), data.points[size_t(i)]) - data.points.begin());
    };
    std::set<std::vector<int>> seen;
    MeshData kept{data.points, {}, {}};
    for (size_t t = 0; t < data.triangles.size(); ++t) {
      const int3 tri = data.triangles[t];
      std::vector<int> key = {pointOf(tri.x), pointOf(tri.y), pointOf(tri.z)};
      // Sorting drops both winding and rotation: {2, 0, 1} and {0, 2, 1} both become {0, 1, 2}.
      std::sort(key.begin(), key.end());
      // A later triangle over the same points is dropped along with its flag; the first one is
      // kept.
      if (!seen.insert(key).second) continue;
      kept.triangles.push_back(tri);
      kept.flags.push_back(data.flags[t]);
    }
    data = kept;
    data.points.emplace_back(3, 3, 3);  // used by nothing
    MeshHandle mesh = Make(data);
    ComputeVertexNormals(*mesh);
    // touched marks each vertex that is a corner of at least one triangle with a nonzero face
    // normal.
    std::vector<bool> touched(size_t(mesh->GetVertexCount()), false);
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
      if (mesh->GetTriangleNormal(t) == float3(0, 0, 0)) continue;
      const int3 tri = mesh->GetTriangle(t);
      touched[size_t(tri.x)] = touched[size_t(tri.y)] = touched[size_t(tri.z)] = true;
    }
    for (int i = 0; i < mesh->GetVertexCount(); ++i) {
      const float3 n = mesh->GetVertexNormal(i);
      // The single walk over the triangles sums exactly what visiting the vertex
      // and scanning every triangle for it sums, in the same order.
      float3 sum(0, 0, 0);
      for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
        const int3 tri = mesh->GetTriangle(t);
        int a, b;
        // Only the first matching corner, in the order x, z, y, counts, so a triangle holding
        // vertex i twice adds one term, with a and b taken from that corner.
        if (tri.x == i) {
          a = tri.z, b = tri.y;
        } else if (tri.z == i) {
          a = tri.y, b = tri.x;
        } else if (tri.y == i) {
          a = tri.x, b = tri.z;
        } else {
          continue;
        }
        const float3 e1 = mesh->GetVertexPoint(a) - mesh->GetVertexPoint(i);
        const float3 e2 = mesh->GetVertexPoint(b) - mesh->GetVertexPoint(i);
        // A zero-length edge comes from a repeated corner or a duplicated position; it adds
        // nothing, which also keeps the division below off zero.
        if (e1.Length() > 0 && e2.Length() > 0) {
          // Clamping keeps acos in its domain when rounding pushes the cosine slightly past 1 or
          // -1.
          const float cosine = std::clamp(e2.Dot(e1) / (e1.Length() * e2.Length()), -1.0f, 1.0f);
          sum += mesh->GetTriangleNormal(t) * std::acos(cosine);
        }
      }
      // An exact comparison, not a near one: the implementation must add the same terms in the
      // same order for the sum to match bit for bit.
      ASSERT_EQ(n, sum.GetNormalized()) << i;
      if (touched[size_t(i)]) {
        ASSERT_NEAR(n.Length(), 1.0f, 1e-5f) << i;
      } else {
        ASSERT_EQ(n, float3(0, 0, 0)) << i;
      }
    }
  }
}

}  // namespace
