// The mesh resource on the recording backend: Init and its refusals, the flag
// word through edits and updates, the accessors' reports and latches, normals,
// bounds, the shared-position index, the ray query, convexity, grouping by
// flag, the placeholder and the script class.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "MeshFixture.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

using MeshTest = MeshFixture;

// The corners of a right triangle in z = 0, used by several tests; wound (0, 1, 2), its normal is
// (0, 0, -1).
const std::vector<float3> kTrianglePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Format 0 keeps the current format: a fresh mesh keeps 0, and a mesh made with 37 keeps 37. By
// the script constants below, 37 is 32 + 4 + 1: positions, normals and one texture set.
TEST_F(MeshTest, InitTakesTheBufferFormatWhenGivenNone) {
  MeshHandle fresh(new Mesh("", ""));
  EXPECT_TRUE(fresh->Init(3, 1, 0));
  ASSERT_NE(fresh->GetVertexBuffer(), nullptr);
  EXPECT_EQ(fresh->GetVertexBuffer()->GetFormat(), 0u);
  EXPECT_EQ(fresh->GetTriangleCount(), 1);

  MeshHandle mesh(new Mesh("", ""));
  ASSERT_TRUE(mesh->Init(2, 2, 37));
  ASSERT_TRUE(mesh->Init(3, 1, 0));
  EXPECT_EQ(mesh->GetVertexBuffer()->GetFormat(), 37u);
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  // A triangle takes three indices, so one triangle gives 3 indices and one triangle record.
  EXPECT_EQ(mesh->GetIndexCount(), 3);
  EXPECT_EQ(mesh->GetTriangleRecordCount(), 1);

  struct Case {
    uint32_t format;
    int weights;
  };
  // WEIGHT1 and WEIGHT2 act as bits of the count: alone they give 1 and 2, together 3. Format 37
  // has no weights.
  for (Case c : {Case{37, 0},
                 {VERTEX_POS | VERTEX_WEIGHT1, 1},
                 {VERTEX_POS | VERTEX_WEIGHT2, 2},
                 {VERTEX_POS | VERTEX_WEIGHT1 | VERTEX_WEIGHT2, 3}}) {
    ASSERT_TRUE(mesh->Init(1, 0, c.format));
    EXPECT_EQ(mesh->GetWeightCount(), c.weights) << c.format;
  }
}

// Shrinking to one triangle drops triangle 1's flag 6. Growing to three adds triangles 1 and 2
// with flag 0, while triangle 0 keeps its 5.
TEST_F(MeshTest, InitKeepsTheFlagsOfKeptTrianglesAndClearsAdded) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}, {0, 2, 1}});
  mesh->SetTriangleFlag(0, 5);
  mesh->SetTriangleFlag(1, 6);
  ASSERT_TRUE(mesh->Init(3, 1, 0));
  ASSERT_TRUE(mesh->Init(3, 3, 0));
  EXPECT_EQ(mesh->GetTriangleFlag(0), 5);
  EXPECT_EQ(mesh->GetTriangleFlag(1), 0);
  EXPECT_EQ(mesh->GetTriangleFlag(2), 0);
}

TEST_F(MeshTest, InitRefusesCountsItsBuffersCannotHoldAndKeepsTheMesh) {
  struct Case {
    int vertices, triangles;
    uint32_t format;
  };
  const Case cases[] = {
      {-1, 1, 37},
      {3, -1, 37},
      {INT_MAX, 0, VERTEX_POS},    // 12 bytes a vertex overflow 32 bits
      {0, 400000000, VERTEX_POS},  // 12 bytes a triangle overflow 32 bits
      {400000000, 0, VERTEX_POS | VERTEX_NORMAL},
  };
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}});
  mesh->Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " " << c.triangles);
    EXPECT_FALSE(mesh->Init(c.vertices, c.triangles, c.format));
    EXPECT_TRUE(LogHas("Mesh::Init"));
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetTriangleCount(), 1);
    // The flags still show the earlier Update, so a refused Init does not even set the change bit.
    EXPECT_EQ(mesh->GetFlags(), uint32_t(MESH_FACE_NORMALS | MESH_BOUNDING_SPHERE | MESH_BOUNDING_BOX));
    EXPECT_EQ(mesh->GetVertexPoint(1), float3(1, 0, 0));
  }
}

// Init leaves only the change bit. Update clears it, computes face normals and bounds, and sends
// one change event. A second Update with no edit in between sends none.
TEST_F(MeshTest, FlagsAfterInitEditsAndUpdate) {
  MeshHandle mesh(new Mesh("", ""));
  ASSERT_TRUE(mesh->Init(3, 1, 37));
  EXPECT_EQ(mesh->GetFlags(), uint32_t(MESH_CHANGED));
  mesh->SetVertexPoint(1, {1, 0, 0});
  mesh->SetVertexPoint(2, {0, 1, 0});
  mesh->SetTriangle(0, 0, 1, 2);
  mesh->Update();
  EXPECT_EQ(mesh->GetFlags(), uint32_t(MESH_FACE_NORMALS | MESH_BOUNDING_SPHERE | MESH_BOUNDING_BOX));
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 1);
  mesh->Update();  // nothing changed since
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 1);

  // An edit sets the change bit and makes the edge and face lists stale.
  mesh->BuildFaces(0.99f);
  EXPECT_TRUE(mesh->GetFlags() & MESH_EDGES_BUILT);
  EXPECT_TRUE(mesh->GetFlags() & MESH_FACES_BUILT);
  EXPECT_FALSE(mesh->GetFlags() & MESH_EDGES_CLOSED);  // the seam builds no edges yet
  // A UV write counts as an edit just as a point write does: it sets the change bit and clears
  // both built bits, so the lists read as stale.
  mesh->SetVertexUV(0, {0.5f, 0.5f});
  EXPECT_EQ(mesh->GetFlags() & (MESH_CHANGED | MESH_EDGES_BUILT | MESH_FACES_BUILT), uint32_t(MESH_CHANGED));
  // A flag write is no edit.
  mesh->Update();
  // The flag write follows an Update, so the clear change bit shows that the write set nothing.
  mesh->SetTriangleFlag(0, 3);
  EXPECT_FALSE(mesh->GetFlags() & MESH_CHANGED);
}

// Index 3 equals the vertex count, so it is out of range like -1 and INT_MAX. Unlike the latched
// triangle getters, these six calls report every time: six calls over two rounds give 12 reports
// per bad index, and the getters return zeros.
TEST_F(MeshTest, VertexAccessorsReportEveryBadIndexAndTouchNothing) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}});
  mesh->Update();
  const uint32_t flags = mesh->GetFlags();
  for (int bad : {-1, 3, INT_MAX}) {
    SCOPED_TRACE(bad);
    Checks().clear();
    std::string message = "Invalid vertex entry " + std::to_string(bad);
    for (int round = 0; round < 2; ++round) {
      mesh->SetVertexPoint(bad, {9, 9, 9});
      mesh->SetVertexNormal(bad, {9, 9, 9});
      mesh->SetVertexUV(bad, {9, 9});
      EXPECT_EQ(mesh->GetVertexPoint(bad), float3(0, 0, 0));
      EXPECT_EQ(mesh->GetVertexNormal(bad), float3(0, 0, 0));
      EXPECT_EQ(mesh->GetVertexUV(bad), float2(0, 0));
    }
    EXPECT_EQ(CountChecks(message), 12);
    EXPECT_EQ(mesh->GetFlags(), flags);
  }
}

// Each bad call is reported, so each of the three messages appears once per round. The first call
// names vertex 5 of 3, the second names entry 1 of a one-triangle mesh, and the third a negative
// index. None of them writes, so triangle 0 stays (0, 1, 2) and no change bit is set.
TEST_F(MeshTest, SetTriangleReportsBadEntriesAndIndicesEveryTime) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}});
  mesh->Update();
  for (int round = 0; round < 2; ++round) {
    mesh->SetTriangle(0, 0, 1, 5);
    mesh->SetTriangle(1, 0, 1, 2);
    mesh->SetTriangle(0, -1, 1, 2);
  }
  EXPECT_EQ(CountChecks("Invalid triangle index 0=(0,1,5)"), 2);
  EXPECT_EQ(CountChecks("Invalid triangle entry 1"), 2);
  EXPECT_EQ(CountChecks("Invalid triangle index 0=(-1,1,2)"), 2);
  EXPECT_EQ(mesh->GetTriangle(0), int3(0, 1, 2));
  EXPECT_FALSE(mesh->GetFlags() & MESH_CHANGED);
}

// The latches outlive the mesh that tripped them. A bad read on a second mesh adds no report until
// ResetMeshReportLatches rearms them, after which entry 3 is reported once.
TEST_F(MeshTest, TriangleRecordAccessorsReportOnceAProcessEach) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}});
  mesh->SetTriangleFlag(0, 7);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(mesh->GetTriangle(99), int3(0, 0, 0));
    EXPECT_EQ(mesh->GetTriangleNormal(-1), float3(0, 0, 0));
    EXPECT_EQ(mesh->GetTriangleFlag(5), 0);
    mesh->SetTriangleFlag(1, 4);
  }
  // Four separate latches: each operation reported its first failure only.
  EXPECT_EQ(Checks(), (std::vector<std::string>{"Invalid triangle entry 99", "Invalid triangle entry -1",
                                                "Invalid triangle entry 5", "Invalid triangle entry 1"}));
  // The refused SetTriangleFlag on entry 1 left triangle 0's flag alone.
  EXPECT_EQ(mesh->GetTriangleFlag(0), 7);
  // Another mesh shares them.
  MeshHandle other = MakeMesh(kTrianglePoints, {{0, 1, 2}});
  other->GetTriangle(3);
  EXPECT_EQ(Checks().size(), 4u);
  ResetMeshReportLatches();
  other->GetTriangle(3);
  EXPECT_EQ(CountChecks("Invalid triangle entry 3"), 1);
}

// The script's UpdateMesh checks the indices before updating. With vertex 5 in triangle 1 it
// reports once, sends no change event and leaves the change bit set. Once SetTriangle repairs the
// triangle, the same call updates.
TEST_F(MeshTest, UpdateMeshFromAScriptRefusesABadIndexWithoutTheEvent) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}, {0, 2, 1}});
  // Written past the mesh's checks, as a reader of another kind could.
  mesh->GetIndexBuffer()->SetTriangle(1, 0, 1, 5);
  ScriptFunction* update = mesh->FindMethod("UpdateMesh");
  ASSERT_NE(update, nullptr);
  // UpdateMesh takes no arguments, so a zeroed two-word block is enough.
  Word block[2] = {};
  update->Call(mesh.get(), block);
  EXPECT_EQ(Checks(), (std::vector<std::string>{"Invalid triangle index: 1=5"}));
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 0);
  EXPECT_TRUE(mesh->GetFlags() & MESH_CHANGED);

  mesh->SetTriangle(1, 0, 2, 1);
  update->Call(mesh.get(), block);
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 1);
  EXPECT_FALSE(mesh->GetFlags() & MESH_CHANGED);
}

// For (0, 1, 2), the edges (2, 0, 0) and then (0, 2, 0) have cross product (0, 0, 4). The normal
// comes out as its opposite, normalised: (0, 0, -1). Swapping the last two corners flips it, and a
// triangle of one repeated corner has no area and gets zero.
TEST_F(MeshTest, FaceNormalsFollowTheWindingAndADegenerateTriangleGetsZero) {
  MeshHandle mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 1}, {3, 3, 3}});
  mesh->Update();
  EXPECT_EQ(mesh->GetTriangleNormal(0), float3(0, 0, -1));
  EXPECT_EQ(mesh->GetTriangleNormal(1), float3(0, 0, 1));
  EXPECT_EQ(mesh->GetTriangleNormal(2), float3(0, 0, 0));
}

// The sphere is centred on the box: a box from (-1, -2, -4) to (3, 2, 4) gives centre (1, 0, 0),
// and the farthest point (1, 2, -4) lies sqrt(0 + 4 + 16) = sqrt(20) away. With no positions,
// centre and radius are zero and the box is left inverted.
TEST_F(MeshTest, BoundsCoverThePositions) {
  MeshHandle mesh = MakeMesh({{-1, 0, 0}, {3, 0, 0}, {1, 2, -4}, {1, -2, 4}}, {{0, 1, 2}});
  mesh->Update();
  EXPECT_EQ(mesh->GetSphereCentre(), float3(1, 0, 0));
  EXPECT_FLOAT_EQ(mesh->GetSphereRadius(), std::sqrt(20.0f));
  EXPECT_EQ(mesh->GetBox().min, float3(-1, -2, -4));
  EXPECT_EQ(mesh->GetBox().max, float3(3, 2, 4));

  MeshHandle empty(new Mesh("", ""));
  ASSERT_TRUE(empty->Init(0, 0, VERTEX_POS));
  empty->Update();
  EXPECT_EQ(empty->GetSphereCentre(), float3(0, 0, 0));
  EXPECT_EQ(empty->GetSphereRadius(), 0.0f);
  EXPECT_EQ(empty->GetBox().min, float3(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(empty->GetBox().max, float3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

// Positions compare as floats. -0.0 equals 0, so vertex 3 maps to 1. NaN equals nothing, so
// vertices 4 and 5 each name themselves. 3.0000002 differs from 3, so vertex 6 is its own. That
// leaves five distinct positions: 0, 1, 4, 5 and 6.
TEST_F(MeshTest, PositionIndexNamesTheFirstEqualVertex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MeshHandle mesh = MakeMesh(
      {{1, 2, 3}, {0, 0, 0}, {1, 2, 3}, {-0.0f, 0, -0.0f}, {nan, 0, 0}, {nan, 0, 0}, {1, 2, 3.0000002f}, {0, 0, 0}},
      {});
  mesh->BuildPositionIndex();
  EXPECT_EQ(mesh->GetPositionIndex(), (std::vector<uint32_t>{0, 1, 0, 1, 4, 5, 6, 1}));
  EXPECT_EQ(mesh->GetDistinctPositionCount(), 5u);
  EXPECT_TRUE(mesh->GetFlags() & MESH_POSITION_INDEX);

  // Without positions every vertex reads as the origin, as the accessors give it.
  MeshHandle normalsOnly(new Mesh("", ""));
  ASSERT_TRUE(normalsOnly->Init(3, 0, VERTEX_NORMAL));
  normalsOnly->BuildPositionIndex();
  EXPECT_EQ(normalsOnly->GetPositionIndex(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(normalsOnly->GetDistinctPositionCount(), 1u);
}

// The hashed search against the search by comparison it replaces, on a mesh
// where most positions repeat and some collide in few bits.
TEST_F(MeshTest, PositionIndexMatchesTheSearchByComparison) {
  // x takes 7 values and y takes 8, so the 3000 points hold at most 56 positions. z alternates
  // between 0 and -0.0, which must fall together because they compare equal.
  std::mt19937 random(7);
  std::vector<float3> points;
  for (int i = 0; i < 3000; ++i) {
    int k = int(random() % 400);
    points.push_back({float(k % 7) * 0.5f, float(k / 7 % 8), k % 3 == 0 ? -0.0f : 0.0f});
  }
  MeshHandle mesh = MakeMesh(points, {});
  mesh->BuildPositionIndex();
  uint32_t distinct = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // The scan stops at the first point equal to point i, at worst i itself, since no coordinate
    // is NaN.
    size_t first = 0;
    while (!(points[first] == points[i])) ++first;
    distinct += first == i;
    ASSERT_EQ(mesh->GetPositionIndex()[i], first) << i;
  }
  EXPECT_EQ(mesh->GetDistinctPositionCount(), distinct);
}

// By the winding rule both triangles have normal (0, 0, -1), so a ray travelling towards +z meets
// their front.
TEST_F(MeshTest, IntersectRayFindsTheNearestHitAndItsSide) {
  // Triangle 0 at z = 2 and triangle 1 at z = 1, both wound alike; triangle 2
  // repeats triangle 1, so it never wins a tie.
  MeshHandle mesh = MakeMesh({{-1, -1, 2}, {3, -1, 2}, {-1, 3, 2}, {-1, -1, 1}, {3, -1, 1}, {-1, 3, 1}},
                             {{0, 1, 2}, {3, 4, 5}, {3, 4, 5}});
  mesh->Update();
  struct Case {
    float3 origin, direction;
    float distance;
    int triangle;
    float3 normal;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, 1.0f, 1, {0, 0, -1}},                      // against the normal: the front
      {{0, 0, 3}, {0, 0, -1}, 1.0f, 0 | kMeshHitBackFace, {0, 0, -1}},  // along it: the back
      {{0, 0, 1.5f}, {0, 0, 1}, 0.5f, 0, {0, 0, -1}},
      {{0, 0, 0}, {0, 0, 2}, 0.5f, 1, {0, 0, -1}},  // the parameter, not a length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin.z << " " << c.direction.z);
    float3 normal(7, 7, 7);
    int triangle = -5;
    // The outputs are written only on a hit, and the normal reported is the triangle's own even
    // when the back face is hit.
    EXPECT_FLOAT_EQ(mesh->IntersectRay(c.origin, c.direction, &normal, &triangle), c.distance);
    EXPECT_EQ(triangle, c.triangle);
    EXPECT_EQ(normal, c.normal);
  }
  // Misses leave the outputs alone: beside the triangles, parallel to them,
  // and both triangles behind the origin.
  for (auto [origin, direction] :
       {std::pair{float3(5, 5, 0), float3(0, 0, 1)}, std::pair{float3(0, 0, 0), float3(1, 0, 0)},
        std::pair{float3(0, 0, 5), float3(0, 0, 1)}}) {
    float3 normal(7, 7, 7);
    int triangle = -5;
    EXPECT_EQ(mesh->IntersectRay(origin, direction, &normal, &triangle), FLT_MAX);
    EXPECT_EQ(normal, float3(7, 7, 7));
    EXPECT_EQ(triangle, -5);
  }
  // Both outputs may be null when only the distance is wanted.
  EXPECT_FLOAT_EQ(mesh->IntersectRay({0, 0, 0}, {0, 0, 1}, nullptr, nullptr), 1.0f);
}

// The dent vertex belongs to no triangle yet still fails the test, so IsConvex weighs vertices
// that are not triangle corners against each flag-zero triangle's plane. Face 1 lies in z = 0 with
// normal (0, 0, -1), so z = -0.5 is 0.5 in front of it. -0.00005 is in front by less than 0.0001.
TEST_F(MeshTest, ConvexityLooksAtTrianglesOfFlagZeroOnly) {
  MeshHandle mesh(new Mesh("", ""));
  mesh->CreateDefaultContent();  // the tetrahedron, faces wound outwards
  EXPECT_TRUE(mesh->IsConvex());
  // A fifth vertex in front of face 1 (z < 0) breaks it...
  MeshHandle dented = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.2f, -0.5f}},
                               {{3, 2, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 1}});
  dented->Update();
  EXPECT_FALSE(dented->IsConvex());
  // ...unless that face is flagged out of the test.
  dented->SetTriangleFlag(1, 1);
  EXPECT_TRUE(dented->IsConvex());
  // Within the tolerance of 0.0001 a point still counts as behind.
  MeshHandle flat = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, -0.00005f}}, {{0, 1, 2}});
  flat->Update();
  EXPECT_TRUE(flat->IsConvex());
}

// Points (i, i², 1) lie on a parabola, so no three consecutive points share a line and every
// triangle has a nonzero normal. Flags are set after Update, and a flag write sets no change bit.
class MeshGroupingTest : public MeshFixture {
 protected:
  // One triangle per flag, triangle k naming vertices (k, k + 1, k + 2) so the
  // order can be read back.
  MeshHandle Flagged(const std::vector<int>& flags) {
    std::vector<float3> points(flags.size() + 2);
    for (size_t i = 0; i < points.size(); ++i) points[i] = float3(float(i), float(i * i), 1);
    std::vector<int3> triangles;
    for (size_t k = 0; k < flags.size(); ++k) triangles.push_back(int3(int(k), int(k + 1), int(k + 2)));
    MeshHandle mesh = MakeMesh(points, triangles);
    mesh->Update();
    for (size_t k = 0; k < flags.size(); ++k) mesh->SetTriangleFlag(int(k), flags[k]);
    return mesh;
  }
  // Triangle k's first corner is k, so after grouping this lists the old triangle numbers in their
  // new order.
  static std::vector<int> FirstCorners(Mesh& mesh) {
    std::vector<int> corners;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) corners.push_back(mesh.GetTriangle(t).x);
    return corners;
  }
  // Reads one start past the last group, which marks the end of the indices.
  static std::vector<int> Starts(Mesh& mesh) {
    std::vector<int> starts;
    DeviceIndexBuffer* indices = mesh.GetIndexBuffer();
    for (int g = 0; g <= indices->GetGroupCount(); ++g) starts.push_back(indices->GetGroupStart(g));
    return starts;
  }
};

// Triangles sort stably by their flag, and group g holds flag g, with larger flags in group 31. In
// the first case, flags 2, 0, 2, 1 give order 1, 3, 0, 2 and starts 0, 3, 6 and end 12. -1 sorts
// after 31 although both share the last group, so the order uses the whole flag rather than the
// group number.
TEST_F(MeshGroupingTest, TrianglesOrderByFlagStablyAndEveryGroupHasItsStart) {
  struct Case {
    std::vector<int> flags;
    std::vector<int> order;  // previous triangle numbers in their new order
    int groups;
    std::vector<int> starts;  // with the end entry
  };
  std::vector<int> manyStarts = {0, 3, 6, 6};
  // Group 3 holds triangle 3 from 6 to 9. Groups 4 to 30 are empty at 9, and group 31 holds the
  // flag-40 triangle from 9 to the end at 12.
  manyStarts.resize(32, 9);
  manyStarts.push_back(12);
  const Case cases[] = {
      {{2, 0, 2, 1}, {1, 3, 0, 2}, 3, {0, 3, 6, 12}},
      {{0, 0}, {0, 1}, 1, {0, 6}},
      {{3, 1}, {1, 0}, 4, {0, 0, 3, 3, 6}},           // groups 0 and 2 are empty
      {{1, 40, 0, 3}, {2, 0, 3, 1}, 32, manyStarts},  // 40 goes last, in the last group
      {{-1, 31, 0}, {2, 1, 0}, 32, {}},               // negative reads as a large flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags.size() << " triangles, first flag " << c.flags[0]);
    MeshHandle mesh = Flagged(c.flags);
    std::vector<float3> normals;
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) normals.push_back(mesh->GetTriangleNormal(t));
    mesh->GroupTrianglesByFlag();
    EXPECT_EQ(FirstCorners(*mesh), c.order);
    EXPECT_EQ(mesh->GetIndexBuffer()->GetGroupCount(), c.groups);
    if (!c.starts.empty()) {
      EXPECT_EQ(Starts(*mesh), c.starts);
    }
    // The end entry is always three indices per triangle.
    EXPECT_EQ(Starts(*mesh).back(), 3 * int(c.flags.size()));
    for (size_t t = 0; t < c.order.size(); ++t) {
      // Flags and face normals move with their triangles.
      EXPECT_EQ(mesh->GetTriangleFlag(int(t)), c.flags[size_t(c.order[t])]);
      EXPECT_EQ(mesh->GetTriangleNormal(int(t)), normals[size_t(c.order[t])]);
    }
    // Reordering the triangles counts as an edit.
    EXPECT_TRUE(mesh->GetFlags() & MESH_CHANGED);
  }
}

// A missing file still yields a usable mesh: it is marked missing, logged, and keyed by the name
// as given. Its triangles are the default tetrahedron's, as in the convexity test, and its flags
// show it has already been updated.
TEST_F(MeshTest, PlaceholderIsAColouredTetrahedron) {
  Mesh* mesh = GetMeshResource("meshes/missing.mesh", "");
  ASSERT_NE(mesh, nullptr);
  // The handle releases the lookup's reference at the end of the test.
  MeshHandle hold(mesh);
  EXPECT_EQ(mesh->GetState(), uint32_t(RESOURCE_FILE_MISSING));
  EXPECT_EQ(std::string(mesh->GetKey()), "meshes/missing.mesh");
  EXPECT_TRUE(LogHas("Missing resource: \"meshes/missing.mesh\""));
  DeviceVertexBuffer* vertices = mesh->GetVertexBuffer();
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(vertices->GetFormat(), uint32_t(VERTEX_POS | VERTEX_DIFFUSE));
  const float3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const uint32_t colours[4] = {0xFFFFFF00, 0xFFFF00FF, 0xFFFFFF00, 0xFFFF00FF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh->GetVertexPoint(i), points[i]);
    EXPECT_EQ(vertices->GetColor(i, 0), colours[i]);
  }
  const int3 triangles[4] = {{3, 2, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mesh->GetTriangle(t), triangles[t]);
  EXPECT_EQ(vertices->TestUsage(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit),
            kMeshUsageUInsideUnit | kMeshUsageVInsideUnit);
  EXPECT_EQ(mesh->GetFlags(), uint32_t(MESH_FACE_NORMALS | MESH_BOUNDING_SPHERE | MESH_BOUNDING_BOX));
  EXPECT_EQ(mesh->GetTriangleNormal(1), float3(0, 0, -1));
  // Shared by name.
  Mesh* again = GetMeshResource("Meshes\\Missing.mesh", "");
  EXPECT_EQ(again, mesh);
  again->Release();
}

TEST_F(MeshTest, MemoryUsageCountsVertexBytesAndIndices) {
  MeshHandle mesh = MakeMesh(kTrianglePoints, {{0, 1, 2}, {2, 1, 0}}, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1);
  // Each vertex holds eight floats (three position, three normal, two texture) at 4 bytes, and
  // each index takes 4 bytes: 3 × 32 + 6 × 4 = 120. A mesh never initialised counts nothing.
  EXPECT_EQ(mesh->GetMemoryUsage(), 3u * 8u * 4u + 6u * 4u);
  MeshHandle bare(new Mesh("", ""));
  EXPECT_EQ(bare->GetMemoryUsage(), 0u);
}

class MeshScriptTest : public MeshFixture {
 protected:
  // Slot 0 of the block stays zero, the arguments fill the slots after it, and three spare zero
  // slots follow. Results are read from the first three slots after the call.
  static void Call(Mesh& mesh, const char* method, std::vector<Word> arguments, Word* result = nullptr) {
    ScriptFunction* function = mesh.FindMethod(method);
    ASSERT_NE(function, nullptr) << method;
    std::vector<Word> block(1 + arguments.size() + 3, 0);
    std::copy(arguments.begin(), arguments.end(), block.begin() + 1);
    function->Call(&mesh, block.data());
    if (result) std::copy(block.begin(), block.begin() + 3, result);
  }
  // Int widens to a 64-bit word; Float stores only the float's bit pattern in the low 32 bits, and
  // AsFloat reverses that.
  static Word Int(int value) { return Word(int64_t(value)); }
  static Word Float(float value) { return Word(std::bit_cast<uint32_t>(value)); }
  static float AsFloat(Word word) { return std::bit_cast<float>(uint32_t(word)); }
};

// The class derives from ResourceRef. Each listed method is found with the flag value the test
// expects, and each vertex format constant is a distinct power of two.
TEST_F(MeshScriptTest, TheClassHasItsMethodsAndConstants) {
  ClassType* type = FindClass("Mesh");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), FindClass("ResourceRef"));
  for (const char* method : {"InitMesh", "UpdateMesh", "SetVertexPoint", "GetVertexPoint", "SetVertexNormal",
                             "GetVertexNormal", "SetVertexUV", "GetVertexUV", "SetTriangle", "GetTriangle",
                             "SetTriangleFlag", "GetTriangleFlag", "Reload", "Rename", "SaveAs"}) {
    ScriptFunction* function = type->FindMethod(method, true);
    ASSERT_NE(function, nullptr) << method;
    EXPECT_EQ(function->GetFlags(), 66u) << method;
  }
  struct Constant {
    const char* name;
    int32 value;
  };
  for (Constant c : {Constant{"VERTEX_POS", 1},
                     {"VERTEX_POSRHW", 2},
                     {"VERTEX_NORMAL", 4},
                     {"VERTEX_DIFFUSE", 8},
                     {"VERTEX_SPECULAR", 16},
                     {"VERTEX_UV1", 32},
                     {"VERTEX_UV2", 64},
                     {"VERTEX_UV3", 128},
                     {"VERTEX_UV4", 256},
                     {"VERTEX_WEIGHT1", 512},
                     {"VERTEX_WEIGHT2", 1024},
                     {"VERTEX_FLOAT1", 2048}}) {
    int32 value = -1;
    EXPECT_TRUE(LookupScriptConstant(c.name, value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(MeshScriptTest, ScriptsBuildAndReadAMesh) {
  // The mesh is created through the class record, as a script would create it, and then given
  // format 37.
  MeshHandle mesh(static_cast<Mesh*>(Mesh::ClassRecord->CreateInstance()));
  ASSERT_NE(mesh, nullptr);
  Call(*mesh, "InitMesh", {Int(3), Int(1), Int(37)});
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  Call(*mesh, "SetVertexPoint", {Int(2), Float(0.5f), Float(-2), Float(3)});
  Call(*mesh, "SetVertexNormal", {Int(2), Float(0), Float(1), Float(0)});
  Call(*mesh, "SetVertexUV", {Int(2), Float(0.25f), Float(0.75f)});
  Call(*mesh, "SetTriangle", {Int(0), Int(2), Int(1), Int(0)});
  Call(*mesh, "SetTriangleFlag", {Int(0), Int(-3)});
  Word result[3];
  Call(*mesh, "GetVertexPoint", {Int(2)}, result);
  EXPECT_EQ(float3(AsFloat(result[0]), AsFloat(result[1]), AsFloat(result[2])), float3(0.5f, -2, 3));
  Call(*mesh, "GetVertexNormal", {Int(2)}, result);
  EXPECT_EQ(float3(AsFloat(result[0]), AsFloat(result[1]), AsFloat(result[2])), float3(0, 1, 0));
  Call(*mesh, "GetVertexUV", {Int(2)}, result);
  EXPECT_EQ(float2(AsFloat(result[0]), AsFloat(result[1])), float2(0.25f, 0.75f));
  Call(*mesh, "GetTriangle", {Int(0)}, result);
  EXPECT_EQ(int3(int(result[0]), int(result[1]), int(result[2])), int3(2, 1, 0));
  Call(*mesh, "GetTriangleFlag", {Int(0)}, result);
  // Flag -3 reads back as a signed 64-bit value, so it keeps its sign through the round trip.
  EXPECT_EQ(int64_t(result[0]), -3);
  Call(*mesh, "UpdateMesh", {});
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 1);
  // A refused InitMesh leaves the mesh as it was.
  Call(*mesh, "InitMesh", {Int(-4), Int(1), Int(37)});
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(mesh->GetVertexPoint(2), float3(0.5f, -2, 3));
}

}  // namespace
