// The mock-up editing operations on a node being edited: the selection
// helpers, each operation's conditions and counts, the drags they begin, the
// vertex moves of "vertexpos", delete, and a property test of every operation
// on random closed meshes with its undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/ConvexPieces.h"
#include "editor/MeshEditing.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupUndo.h"
#include "render/Camera.h"
#include "render/MeshFixture.h"
#include "render/RandomMeshes.h"
#include "render/device/DeviceIndexBuffer.h"
#include "scene/NamedEvents.h"

namespace {

// Outward faces of the unit cube.
const std::vector<float3> kCubePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Each pair of triples is one face wound outward: triangles 0 and 1 are x = 0, 2 and 3 are x = 1,
// 4 and 5 are y = 0, 6 and 7 are y = 1, 8 and 9 are z = 0, and 10 and 11 are z = 1.
const std::vector<int3> kCubeTriangles = {{0, 6, 4}, {0, 2, 6}, {1, 7, 3}, {1, 5, 7}, {0, 5, 1}, {0, 4, 5},
                                          {2, 7, 6}, {2, 3, 7}, {0, 3, 2}, {0, 1, 3}, {4, 7, 5}, {4, 6, 7}};
// One open square of two triangles.
const std::vector<float3> kQuadPoints = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
// The quad is cut along 0-2, so its four outer edges each border one triangle.
const std::vector<int3> kQuadTriangles = {{0, 1, 2}, {0, 2, 3}};

bool Near(const float3& a, const float3& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
// Same demands exact equality in each component, so a NaN component never matches.
bool Same(const float3& a, const float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// What an undo must give back exactly.
struct MeshState {
  std::vector<float3> points;
  std::vector<int3> triangles;
  std::vector<int> flags;
  // faceNormals are not compared by SameGeometry; they are used only by
  // ExpectUntouchedTrianglesAndPointsKept.
  std::vector<float3> faceNormals;

  explicit MeshState(const Mesh& mesh) {
    for (int i = 0; i < mesh.GetVertexCount(); ++i) points.push_back(mesh.GetVertexPoint(i));
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
      triangles.push_back(mesh.GetTriangle(t));
      flags.push_back(mesh.GetTriangleFlag(t));
      faceNormals.push_back(mesh.GetTriangleNormal(t));
    }
  }
  // Points are compared with Same, so any change of rounding counts as a difference, as do counts,
  // corners or flags that differ.
  bool SameGeometry(const MeshState& other) const {
    if (points.size() != other.points.size() || triangles.size() != other.triangles.size() || flags != other.flags)
      return false;
    for (size_t i = 0; i < points.size(); ++i)
      if (!Same(points[i], other.points[i])) return false;
    for (size_t t = 0; t < triangles.size(); ++t)
      if (triangles[t].x != other.triangles[t].x || triangles[t].y != other.triangles[t].y ||
          triangles[t].z != other.triangles[t].z)
        return false;
    return true;
  }
};

// Every directed edge walked once and walked back once, by vertex number.
bool IsClosed(const Mesh& mesh) {
  // Counts each directed edge. A lone triangle fails because none of its edges is ever walked
  // back, and an edge shared by three triangles fails on its count.
  std::map<std::pair<int, int>, int> walks;
  for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
    const int3 c = mesh.GetTriangle(t);
    const int v[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) ++walks[{v[k], v[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : walks) {
    auto back = walks.find({edge.second, edge.first});
    if (count != 1 || back == walks.end() || back->second != 1) return false;
  }
  return true;
}

// No triangle names a missing vertex and every vertex is used.
bool NoMissingOrUnusedVertex(const Mesh& mesh) {
  // Returns false at the first corner outside the vertices; an empty mesh passes.
  std::vector<bool> used(size_t(mesh.GetVertexCount()), false);
  for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
    const int3 c = mesh.GetTriangle(t);
    for (int v : {c.x, c.y, c.z}) {
      if (v < 0 || v >= mesh.GetVertexCount()) return false;
      used[size_t(v)] = true;
    }
  }
  return std::all_of(used.begin(), used.end(), [](bool u) { return u; });
}

class MockupEditingTest : public MeshFixture {
 protected:
  // The edit state is global, so it is reset both before and after each test, keeping one test's
  // selection or drag from reaching the next.
  void SetUp() override {
    MeshFixture::SetUp();
    InstallNamedEventHooks();
    RegisterMockupMeshClass();
    ResetMockupEditState();
    SetSnapshotRestoringQuery(nullptr);
  }
  void TearDown() override {
    // Every node made by Edit is destroyed here, in the order it was made.
    for (MockupMesh* node : nodes) node->Destroy();
    nodes.clear();
    SetSnapshotRestoringQuery(nullptr);
    ResetMockupEditState();
    // vertexPos is static on MockupMesh, so its value would otherwise carry over to the next test.
    MockupMesh::vertexPos = float3();
    MeshFixture::TearDown();
  }

  // A node being edited whose edit mesh holds the points and triangles.
  MockupMesh* Edit(const std::vector<float3>& points, const std::vector<int3>& triangles,
                   const std::vector<int>& flags = {}) {
    // The node is made through its registered class record and kept in nodes for TearDown.
    auto* node = static_cast<MockupMesh*>(MockupMesh::ClassRecord->CreateInstance());
    nodes.push_back(node);
    // CreateRect and BeginEditing put the node into editing; Load then replaces the edit mesh with
    // the test's data.
    node->CreateRect();
    node->BeginEditing();
    Load(node, points, triangles, flags);
    return node;
  }
  static void Load(MockupMesh* node, const std::vector<float3>& points, const std::vector<int3>& triangles,
                   const std::vector<int>& flags = {}) {
    Mesh& edit = *node->GetEditMesh();
    // Inside a void helper, a failing ASSERT returns only from Load, not from the test.
    ASSERT_TRUE(edit.Init(int(points.size()), int(triangles.size()), VERTEX_POS | VERTEX_NORMAL));
    for (size_t i = 0; i < points.size(); ++i) edit.SetVertexPoint(int(i), points[i]);
    for (size_t t = 0; t < triangles.size(); ++t) {
      edit.SetTriangle(int(t), triangles[t].x, triangles[t].y, triangles[t].z);
      // Triangles with no flag given get flag 0.
      edit.SetTriangleFlag(int(t), t < flags.size() ? flags[t] : 0);
    }
    // RefreshMesh and CommitEdit run after every point, triangle and flag is written.
    node->RefreshMesh();
    node->CommitEdit();
  }
  static void Select(MockupMesh* node, const std::vector<int>& vertices) {
    // Clearing first makes the selection exactly the given list in the given order, which matters
    // to CollectSelectedTriangles and to startPoints.
    ClearSelection(*node);
    for (int v : vertices) SelectVertex(*node, v);
  }

  std::vector<MockupMesh*> nodes;
};

// --- selection ---------------------------------------------------------------------

TEST_F(MockupEditingTest, SelectingTogglingAndTheCentroid) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  SelectVertex(*node, 7);
  // A single selected vertex gives selectionState 1.
  EXPECT_EQ(GetMockupEditState().selectionState, 1);
  // One selected vertex shows its point.
  EXPECT_TRUE(Same(MockupMesh::vertexPos, float3(1, 1, 1)));
  SelectVertex(*node, 7);  // already selected: no second entry
  SelectVertex(*node, 3);
  // The selection keeps insertion order.
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{7, 3}));
  // Adding a second vertex leaves vertexPos at the first one's point.
  EXPECT_TRUE(Same(MockupMesh::vertexPos, float3(1, 1, 1)));
  // Toggling removes vertex 7 and appends vertex 5 at the end.
  ToggleVertex(*node, 7);
  ToggleVertex(*node, 5);
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{3, 5}));
  EXPECT_TRUE(IsVertexSelected(*node, 5));
  EXPECT_FALSE(IsVertexSelected(*node, 7));
  float3 centre;
  ASSERT_TRUE(SelectionCentroid(*node, centre));
  // The mean of vertex 3 at (1, 1, 0) and vertex 5 at (1, 0, 1) is (1, 0.5, 0.5).
  EXPECT_TRUE(Near(centre, float3(1, 0.5f, 0.5f)));
  // A mean at the origin is moved off it.
  Select(node, {0});
  ASSERT_TRUE(SelectionCentroid(*node, centre));
  // Vertex 0 sits at the origin, so the mean is moved to exactly (0, 0, -0.1).
  EXPECT_TRUE(Same(centre, float3(0, 0, -0.1f)));
  ClearSelection(*node);
  // With an empty selection there is no centroid, and the call returns false.
  EXPECT_FALSE(SelectionCentroid(*node, centre));
}

TEST_F(MockupEditingTest, SelectedTrianglesFaceTheFirstOnesSideAndNeedThreeVertices) {
  MockupMesh* node = Edit(kQuadPoints, kQuadTriangles);
  Select(node, {0, 2});
  // Two selected vertices cannot cover all three corners of any triangle.
  EXPECT_TRUE(CollectSelectedTriangles(*node).empty());
  // The two-sided square: the front pair only, the back faces the other way.
  node->CreateRect();
  Select(node, {0, 1, 2, 3});
  EXPECT_EQ(CollectSelectedTriangles(*node), (std::vector<int>{0, 1}));
  Select(node, {3, 1, 0});
  // The reversed order leaves only back triangle 2 among the selected ones.
  EXPECT_EQ(CollectSelectedTriangles(*node), (std::vector<int>{2}));
}

TEST_F(MockupEditingTest, TheBorderOfARegionChainsIntoALoop) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  // The x = 0 face and the y = 0 face: a border of six edges.
  std::vector<MockupBorderEdge> border = CollectBoundaryEdges(*node->GetEditMesh(), {0, 1, 4, 5});
  ASSERT_EQ(border.size(), 6u);
  // Reversing scrambles the order, so ChainBoundaryEdges must reorder the edges; the check then
  // wraps round, requiring the last edge to end where the first one starts.
  std::reverse(border.begin(), border.end());
  ChainBoundaryEdges(border);
  ASSERT_EQ(border.size(), 6u);
  for (size_t i = 0; i < border.size(); ++i) EXPECT_EQ(border[i].to, border[(i + 1) % border.size()].from);
}

// --- conditions that fail ----------------------------------------------------------

TEST_F(MockupEditingTest, OperationsWhoseConditionFailsTakeNoUndoStep) {
  MockupMesh* node = Edit(kQuadPoints, kQuadTriangles);
  const MeshState before(*node->GetEditMesh());
  struct Case {
    const char* name;
    std::vector<int> selection;
    // run reports whether the operation was applied; each case below must report false.
    bool (*run)(MockupMesh&);
  };
  // Edge 0-1 borders a single triangle, vertices 1 and 3 are not joined by any edge, and deleting
  // or toggling flags needs three vertices that cover a triangle.
  const Case cases[] = {
      {"flip open edge", {0, 1}, &FlipDiagonal},
      {"flip one vertex", {0}, &FlipDiagonal},
      {"flip three vertices", {0, 1, 2}, &FlipDiagonal},
      {"flip no edge", {1, 3}, &FlipDiagonal},
      {"split edge no edge", {1, 3}, &SplitEdge},
      {"split edge three", {0, 1, 2}, &SplitEdge},
      {"split quad three", {0, 1, 2}, [](MockupMesh& n) { return SplitQuad(n, true); }},
      {"extrude two", {0, 2}, [](MockupMesh& n) { return Extrude(n, int2(), nullptr); }},
      {"inset none", {}, [](MockupMesh& n) { return Inset(n, int2(), nullptr); }},
      {"delete two", {0, 1}, &DeleteSelection},
      {"flags two", {0, 1}, &ToggleTriangleFlags},
      {"scale none", {}, [](MockupMesh& n) { return ScaleVertices(n, int2()); }},
      {"move none", {}, [](MockupMesh& n) { return MoveVertices(n, int2(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(node, c.selection);
    EXPECT_FALSE(c.run(*node));
    // Neither the node's undo count nor the global undo stack may grow.
    EXPECT_EQ(node->GetUndoCount(), 0);
    EXPECT_EQ(GetMockupUndoStack().GetCount(), 0);
    EXPECT_TRUE(MeshState(*node->GetEditMesh()).SameGeometry(before));
  }
}

TEST_F(MockupEditingTest, FlipWhoseOppositeCornersAreJoinedWouldDoubleAnEdgeAndDoesNothing) {
  // A tetrahedron: every two vertices are joined already.
  MockupMesh* node = Edit({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
  const MeshState before(*node->GetEditMesh());
  Select(node, {0, 1});
  EXPECT_FALSE(FlipDiagonal(*node));
  EXPECT_EQ(node->GetUndoCount(), 0);
  EXPECT_TRUE(MeshState(*node->GetEditMesh()).SameGeometry(before));
  EXPECT_TRUE(node->GetEditEdges().IsClosed());
}

// --- operations -------------------------------------------------------------------

TEST_F(MockupEditingTest, FlipTurnsTheCubesFaceDiagonal) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  // Vertices 6 and 0 lie on the diagonal of the x = 0 face, shared by triangles {0, 6, 4} and {0,
  // 2, 6}.
  Select(node, {6, 0});
  ASSERT_TRUE(FlipDiagonal(*node));
  EXPECT_EQ(node->GetUndoCount(), 1);
  // A flip leaves selectionState at 0.
  EXPECT_EQ(GetMockupEditState().selectionState, 0);
  // The x = 0 face is now cut 2-4; the selection names the new diagonal.
  std::vector<int> selection = node->GetSelection();
  std::sort(selection.begin(), selection.end());
  EXPECT_EQ(selection, (std::vector<int>{2, 4}));
  // FindEdge returns a negative index when the edge is absent.
  EXPECT_GE(node->GetEditEdges().FindEdge(2, 4, true), 0);
  EXPECT_LT(node->GetEditEdges().FindEdge(0, 6, true), 0);
  EXPECT_TRUE(IsClosed(*node->GetEditMesh()));
  // Windings kept: both triangles still face -x.
  for (int t : {0, 1}) EXPECT_TRUE(Near(node->GetEditMesh()->GetTriangleNormal(t), float3(-1, 0, 0)));
}

TEST_F(MockupEditingTest, CountsPerOperation) {
  struct Case {
    const char* name;
    const std::vector<float3>* points;
    const std::vector<int3>* triangles;
    std::vector<int> selection;
    bool (*run)(MockupMesh&);
    int vertices, triangleCount;
  };
  // Worked counts: the open edge 0-1 has one triangle, so one split adds 1. Cube edge 0-2 lies on
  // two faces, so its split adds 2. Splitting the x = 0 face turns its 2 triangles into 4, and
  // each cut side also halves the triangle across it, giving 4 in all; on the open quad, nothing
  // lies across, giving 2. Extruding the x = 0 and y = 0 faces adds one vertex per border vertex
  // and two wall triangles per border edge, for 6 and 12.
  const Case cases[] = {
      {"split open edge", &kQuadPoints, &kQuadTriangles, {0, 1}, &SplitEdge, 1, 1},
      {"split inner edge", &kQuadPoints, &kQuadTriangles, {0, 2}, &SplitEdge, 1, 2},
      {"split cube edge", &kCubePoints, &kCubeTriangles, {0, 2}, &SplitEdge, 1, 2},
      {"split quad", &kCubePoints, &kCubeTriangles, {0, 2, 4, 6}, [](MockupMesh& n) { return SplitQuad(n, true); }, 2, 4},
      {"split quad other pair", &kCubePoints, &kCubeTriangles, {0, 2, 4, 6},
       [](MockupMesh& n) { return SplitQuad(n, false); }, 2, 4},
      {"split open quad", &kQuadPoints, &kQuadTriangles, {0, 1, 2, 3},
       [](MockupMesh& n) { return SplitQuad(n, true); }, 2, 2},
      {"extrude face", &kCubePoints, &kCubeTriangles, {0, 2, 4, 6},
       [](MockupMesh& n) { return Extrude(n, int2(), nullptr); }, 4, 8},
      {"extrude two faces", &kCubePoints, &kCubeTriangles, {0, 1, 2, 4, 5, 6},
       [](MockupMesh& n) { return Extrude(n, int2(), nullptr); }, 6, 12},
      {"inset face", &kCubePoints, &kCubeTriangles, {0, 2, 4, 6},
       [](MockupMesh& n) { return Inset(n, int2(), nullptr); }, 4, 8},
      {"extrude open quad", &kQuadPoints, &kQuadTriangles, {0, 1, 2, 3},
       [](MockupMesh& n) { return Extrude(n, int2(), nullptr); }, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MockupMesh* node = Edit(*c.points, *c.triangles);
    const bool closed = IsClosed(*node->GetEditMesh());
    const int v0 = node->GetEditMesh()->GetVertexCount(), t0 = node->GetEditMesh()->GetTriangleCount();
    Select(node, c.selection);
    ASSERT_TRUE(c.run(*node));
    EXPECT_EQ(node->GetEditMesh()->GetVertexCount() - v0, c.vertices);
    EXPECT_EQ(node->GetEditMesh()->GetTriangleCount() - t0, c.triangleCount);
    EXPECT_EQ(node->GetUndoCount(), 1);
    // Closure is kept either way: the cube stays closed, and the open quad stays open.
    EXPECT_EQ(IsClosed(*node->GetEditMesh()), closed);
    EXPECT_TRUE(NoMissingOrUnusedVertex(*node->GetEditMesh()));
  }
}

TEST_F(MockupEditingTest, SplitEdgeSelectsTheNewMiddleVertex) {
  MockupMesh* node = Edit(kQuadPoints, kQuadTriangles);
  // 0-2 is the quad's inner diagonal, so the new vertex 4 lies at its midpoint, (1, 0.5, 0).
  Select(node, {0, 2});
  ASSERT_TRUE(SplitEdge(*node));
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{4}));
  EXPECT_TRUE(Same(node->GetEditMesh()->GetVertexPoint(4), float3(1, 0.5f, 0)));
  EXPECT_EQ(GetMockupEditState().selectionState, 0);
}

TEST_F(MockupEditingTest, SplitQuadHalvesTheLongWayOrTheShortWay) {
  // The open 2 x 1 quad: true cuts the two long sides (a new vertex at x = 1
  // on each), false the two short ones (at y = 0.5).
  for (bool longSides : {true, false}) {
    SCOPED_TRACE(longSides);
    MockupMesh* node = Edit(kQuadPoints, kQuadTriangles);
    Select(node, {0, 1, 2, 3});
    ASSERT_TRUE(SplitQuad(*node, longSides));
    const Mesh& edit = *node->GetEditMesh();
    std::vector<float3> added = {edit.GetVertexPoint(4), edit.GetVertexPoint(5)};
    // Sorting by x + y fixes the order of the two new vertices; for example, (1, 0, 0) with sum 1
    // comes before (1, 1, 0) with sum 2.
    std::sort(added.begin(), added.end(), [](const float3& a, const float3& b) { return a.x + a.y < b.x + b.y; });
    if (longSides) {
      EXPECT_TRUE(Near(added[0], float3(1, 0, 0)));
      EXPECT_TRUE(Near(added[1], float3(1, 1, 0)));
    } else {
      EXPECT_TRUE(Near(added[0], float3(0, 0.5f, 0)));
      EXPECT_TRUE(Near(added[1], float3(2, 0.5f, 0)));
    }
    // Four triangles, all still facing the way the quad did.
    for (int t = 0; t < edit.GetTriangleCount(); ++t)
      EXPECT_TRUE(Near(edit.GetTriangleNormal(t), edit.GetTriangleNormal(0)));
  }
}

TEST_F(MockupEditingTest, ExtrudeMovesTheRegionOntoTheNewBorderAndBeginsAnAxisDrag) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  Select(node, {0, 2, 4, 6});
  ASSERT_TRUE(Extrude(*node, int2(10, 20), nullptr));
  const MockupEditState& state = GetMockupEditState();
  EXPECT_EQ(state.dragMode, MOCKUP_DRAG_AXIS);
  EXPECT_EQ(state.mouseStart.x, 10);
  EXPECT_EQ(state.mouseStart.y, 20);
  // The drag axis is the extruded face's outward normal, -x.
  EXPECT_TRUE(Near(state.dragAxis, float3(-1, 0, 0)));
  const Mesh& edit = *node->GetEditMesh();
  // The selection moved onto the copies, which start at the old points.
  ASSERT_EQ(node->GetSelection().size(), 4u);
  ASSERT_EQ(state.startPoints.size(), 4u);
  // The vertex map has one entry per old vertex, and each region vertex's entry names its copy.
  const std::vector<int>& map = node->GetVertexMap();
  ASSERT_EQ(map.size(), 8u);
  const int old[4] = {0, 2, 4, 6};
  for (size_t i = 0; i < 4; ++i) {
    const int v = node->GetSelection()[i];
    EXPECT_GE(v, 8);
    EXPECT_EQ(map[size_t(old[i])], v);
    EXPECT_TRUE(Same(edit.GetVertexPoint(v), kCubePoints[size_t(old[i])]));
    // startPoints follows the selection order, and each start point is the old vertex's point.
    EXPECT_TRUE(Same(state.startPoints[i], kCubePoints[size_t(old[i])]));
  }
  // The region's triangles use only the copies; the rest keeps the old border.
  for (int t : {0, 1}) {
    const int3 c = edit.GetTriangle(t);
    EXPECT_TRUE(c.x >= 8 && c.y >= 8 && c.z >= 8);
  }
  for (int t = 2; t < 12; ++t) {
    const int3 c = edit.GetTriangle(t);
    EXPECT_TRUE(c.x < 8 && c.y < 8 && c.z < 8);
  }
  // Pulled out, the side walls are real walls and the mesh stays closed.
  Mesh& mesh = *node->GetEditMesh();
  // Moving the copies one unit out gives the wall triangles an area.
  for (int v : node->GetSelection()) mesh.SetVertexPoint(v, mesh.GetVertexPoint(v) + float3(-1, 0, 0));
  node->RefreshMesh();
  EXPECT_TRUE(node->GetEditEdges().IsClosed());
  // 12 cube triangles plus 8 walls make 20. Each edge of a closed mesh is shared by two triangles,
  // so 60 corners make 30 edges.
  EXPECT_EQ(node->GetEditEdges().GetEdgeCount(), (20 * 3) / 2);
}

TEST_F(MockupEditingTest, InsetDirectionsPointInwardsAndKeepStraightBordersParallel) {
  // A flat 2 x 1 strip of two squares, all selected: corners move along their
  // diagonals (length sqrt 2), the middle vertices of the long sides straight
  // in at unit speed.
  const std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  const std::vector<int3> triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
  MockupMesh* node = Edit(points, triangles);
  Select(node, {0, 1, 2, 3, 4, 5});
  ASSERT_TRUE(Inset(*node, int2(), nullptr));
  const MockupEditState& state = GetMockupEditState();
  EXPECT_EQ(state.dragMode, MOCKUP_DRAG_DIRECTIONS);
  ASSERT_EQ(state.directions.size(), 6u);
  // The expected directions follow vertex order. Corner 0 moves along (1, 1, 0), and vertex 1, in
  // the middle of the bottom side, moves straight in along (0, 1, 0).
  const float3 expected[6] = {{1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {0, -1, 0}, {-1, -1, 0}};
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(Near(state.directions[i], expected[i], 1e-5f)) << i;
  // Six inner copies are added to the six vertices, and each of the six border edges gets two
  // triangles: 4 plus 12.
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 12);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleCount(), 4 + 12);
}

TEST_F(MockupEditingTest, InnerVerticesOfAnInsetRegionStayPut) {
  // A fan of four triangles round a centre vertex.
  const std::vector<float3> points = {{0, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const std::vector<int3> triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  MockupMesh* node = Edit(points, triangles);
  Select(node, {0, 1, 2, 3, 4});
  ASSERT_TRUE(Inset(*node, int2(), nullptr));
  const MockupEditState& state = GetMockupEditState();
  ASSERT_EQ(state.directions.size(), 5u);
  // Vertex 0 is inside the region, so its direction is exactly zero.
  EXPECT_TRUE(Same(state.directions[0], float3()));
  // A right-angled corner moves along its diagonal towards the middle.
  for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(Near(state.directions[i], points[i] * -1.0f)) << i;
}

TEST_F(MockupEditingTest, CutAlongEdgeLoopKeepsTheSideOfTheFirstTriangle) {
  // An L-shaped prism, cut from each of its edges in turn; each cut is
  // checked against the two sides the loop gives on a copy.
  const std::vector<float3> points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0},
                                      {0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}};
  // The bottom cap (z = 0) and the top cap (z = 1) each have four triangles; the outline runs
  // through vertices 0 to 5.
  std::vector<int3> triangles = {{0, 3, 1}, {1, 3, 2}, {0, 5, 3}, {3, 5, 4},
                                 {6, 7, 9}, {7, 8, 9}, {6, 9, 11}, {9, 10, 11}};
  // Each side of the outline gets a wall of two triangles, and j wraps 5 back to 0.
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    triangles.push_back({i, j, j + 6});
    triangles.push_back({i, j + 6, i + 6});
  }
  // One node is reused: Load restores the mesh at the start of every iteration, so edge e always
  // names the same edge.
  MockupMesh* probe = Edit(points, triangles);
  ASSERT_TRUE(IsClosed(*probe->GetEditMesh()));
  for (int e = 0; e < probe->GetEditEdges().GetEdgeCount(); ++e) {
    SCOPED_TRACE(e);
    Load(probe, points, triangles);
    const MeshEdge edge = probe->GetEditEdges().GetEdge(e);
    const MeshState before(*probe->GetEditMesh());
    // A separate copy with its own edge list finds the loop the cut should follow, without
    // touching the probe.
    MeshHandle copy = MakeMesh(points, triangles, VERTEX_POS | VERTEX_NORMAL);
    copy->Update();
    MeshEdgeList edges;
    {
      // The index buffer's read lock is held only while the edge list is built.
      IndexReadLock lock(copy->GetIndexBuffer());
      edges.Build(*copy);
    }
    int loop[kConvexPieceCapacity];
    // FindCutLoop writes at most kConvexPieceCapacity entries into loop and returns how many it
    // wrote.
    const int length = FindCutLoop(*copy, edges, e, loop, kConvexPieceCapacity);
    Select(probe, {int(edge.from), int(edge.to)});
    const int undo = probe->GetUndoCount();
    // Every edge of the prism lies on a loop.
    ASSERT_GT(length, 0);
    ASSERT_TRUE(CutAlongEdgeLoop(*probe));
    MeshHandle first = MakeMesh({}, {}), second = MakeMesh({}, {});
    CutMeshAlongLoop(*copy, edges, loop, length, 0, *first, *second);
    // The two pieces of the copy together hold every triangle. The probe must keep as many
    // triangles and vertices as the second piece.
    EXPECT_EQ(first->GetTriangleCount() + second->GetTriangleCount(), int(triangles.size()));
    EXPECT_GT(first->GetTriangleCount(), 0);
    EXPECT_EQ(probe->GetEditMesh()->GetTriangleCount(), second->GetTriangleCount());
    EXPECT_EQ(probe->GetEditMesh()->GetVertexCount(), second->GetVertexCount());
    EXPECT_EQ(probe->GetUndoCount(), undo + 1);
    EXPECT_TRUE(probe->GetSelection().empty());
    // Setting the undo count back by one step must restore the mesh exactly.
    probe->SetUndoCount(undo);
    EXPECT_TRUE(MeshState(*probe->GetEditMesh()).SameGeometry(before));
  }
}

TEST_F(MockupEditingTest, CutWithoutALoopIsLoggedAndChangesNothing) {
  // A lone triangle's edge: no loop turns back to it.
  MockupMesh* node = Edit({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  Select(node, {0, 1});
  const MeshState before(*node->GetEditMesh());
  EXPECT_FALSE(CutAlongEdgeLoop(*node));
  // The refusal is logged with this message, and no undo step is taken.
  EXPECT_TRUE(LogHas("Failed to find edge cut loop"));
  EXPECT_EQ(node->GetUndoCount(), 0);
  EXPECT_TRUE(MeshState(*node->GetEditMesh()).SameGeometry(before));
}

TEST_F(MockupEditingTest, ScaleAndMoveBeginDragsFromTheSelection) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  // Vertex 1 at (1, 0, 0) and vertex 7 at (1, 1, 1) centre on (1, 0.5, 0.5).
  Select(node, {1, 7});
  ASSERT_TRUE(ScaleVertices(*node, int2(3, 4)));
  const MockupEditState& state = GetMockupEditState();
  EXPECT_EQ(state.dragMode, MOCKUP_DRAG_SCALE);
  EXPECT_TRUE(Near(state.centre, float3(1, 0.5f, 0.5f)));
  ASSERT_EQ(state.startPoints.size(), 2u);
  EXPECT_TRUE(Same(state.startPoints[1], float3(1, 1, 1)));
  // The scale takes its undo step when the drag begins.
  EXPECT_EQ(node->GetUndoCount(), 1);
  // state is a reference, so it shows the move drag that replaced the scale drag.
  ASSERT_TRUE(MoveVertices(*node, int2(5, 6), nullptr));
  EXPECT_EQ(state.dragMode, MOCKUP_DRAG_PLANE);
  EXPECT_EQ(state.mouseStart.x, 5);
  EXPECT_EQ(node->GetUndoCount(), 2);
}

TEST_F(MockupEditingTest, MoveAndExtrudeTakeTheCamerasAxesAndMetresPerPixelAtTheNode) {
  // At depth 10, a 90-degree field of view spans 2 * 10 * tan 45 = 20 metres; over 100 pixels,
  // that is 0.2 metres per pixel.
  RegisterCameraClass();
  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->SetFov(90.0f);
  camera->SetPos(float3(0, 0, -10));
  SetClientWidthSource([] { return 100; });
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  node->SetPos(float3(3, 0, 0));  // off the view axis: only the depth counts
  Select(node, {0, 1});
  ASSERT_TRUE(MoveVertices(*node, int2(), camera));
  EXPECT_NEAR(node->GetMetresPerPixel(), 2.0f * 10.0f / 100.0f, 1e-5f);
  EXPECT_TRUE(Near(GetMockupEditState().planeAxes[0], float3(1, 0, 0)));
  EXPECT_TRUE(Near(GetMockupEditState().planeAxes[1], float3(0, 1, 0)));
  // Zeroing metres per pixel shows that Extrude works it out again.
  node->SetMetresPerPixel(0.0f);
  Select(node, {0, 2, 4, 6});
  ASSERT_TRUE(Extrude(*node, int2(), camera));
  EXPECT_NEAR(node->GetMetresPerPixel(), 0.2f, 1e-5f);
  // The width source is global, so it is cleared before the test ends.
  SetClientWidthSource(nullptr);
  camera->Destroy();
}

TEST_F(MockupEditingTest, ToggleFlagsFlipsEachSelectedTriangleBetweenZeroAndOne) {
  // Triangle 0 gets flag 0 and triangle 1 gets flag 3; the rest get 0.
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles, {0, 3});
  Select(node, {0, 2, 4, 6});
  ASSERT_TRUE(ToggleTriangleFlags(*node));
  // The selected triangles 0 and 1 go from 0 to 1 and from 3 to 0; triangle 2 is not selected and
  // keeps 0.
  EXPECT_EQ(node->GetEditMesh()->GetTriangleFlag(0), 1);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleFlag(1), 0);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleFlag(2), 0);
  // Toggling flags takes no undo step.
  EXPECT_EQ(node->GetUndoCount(), 0);
  // The face list follows: the two triangles are now on faces of their own flags.
  bool sawOne = false;
  for (int f = 0; f < node->GetEditFaces().GetFaceCount(); ++f) sawOne = sawOne || node->GetEditFaces().GetFace(f).flags == 1;
  EXPECT_TRUE(sawOne);
}

TEST_F(MockupEditingTest, DeleteOneManyAndTheSelectionAfterwards) {
  // One vertex: collapsed into its nearest neighbour; the selection does not
  // name the vertex that moved into its place.
  MockupMesh* node = Edit(kQuadPoints, kQuadTriangles);
  // Vertex 2 at (2, 1, 0) is nearest to vertex 1, at distance 1. Triangle {0, 1, 2} collapses and
  // goes, leaving one triangle and three vertices.
  Select(node, {2});
  ASSERT_TRUE(DeleteSelection(*node));
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 3);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleCount(), 1);
  EXPECT_TRUE(node->GetSelection().empty());
  EXPECT_EQ(node->GetUndoCount(), 0);
  // The last vertex: nothing past the end stays selected.
  Select(node, {2});
  // After the collapse, vertex 2 is the last of three. Deleting it must not leave a selection
  // entry at or past the new count.
  ASSERT_TRUE(DeleteSelection(*node));
  for (int v : node->GetSelection()) EXPECT_LT(v, node->GetEditMesh()->GetVertexCount());
  // Many: the selected triangles go, the vertices and the selection stay.
  MockupMesh* cube = Edit(kCubePoints, kCubeTriangles);
  Select(cube, {0, 2, 4, 6});
  ASSERT_TRUE(DeleteSelection(*cube));
  // The two triangles of the x = 0 face go, which opens the cube along that face's border.
  EXPECT_EQ(cube->GetEditMesh()->GetTriangleCount(), 10);
  EXPECT_EQ(cube->GetEditMesh()->GetVertexCount(), 8);
  EXPECT_EQ(cube->GetSelection(), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_FALSE(cube->GetEditEdges().IsClosed());
}

TEST_F(MockupEditingTest, VertexPosMovesOneVertexOrTheDraggedOnes) {
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  Select(node, {7});
  // The same value: no step.
  node->SetVertexPos(float3(1, 1, 1));
  EXPECT_EQ(node->GetUndoCount(), 0);
  // A new value moves vertex 7 and takes one undo step.
  node->SetVertexPos(float3(2, 2, 2));
  EXPECT_EQ(node->GetUndoCount(), 1);
  EXPECT_TRUE(Same(node->GetEditMesh()->GetVertexPoint(7), float3(2, 2, 2)));
  EXPECT_TRUE(Same(node->GetVertexPos(), float3(2, 2, 2)));
  // After a move drag: an offset from the start points.
  Select(node, {0, 1});
  // MoveVertices takes the second undo step.
  ASSERT_TRUE(MoveVertices(*node, int2(), nullptr));
  GetMockupEditState().selectionState = MOCKUP_DRAG_PLANE;  // the drag ended
  // The offset (0, 0, 3) is added to each start point: vertex 0 moves from (0, 0, 0) to (0, 0, 3),
  // and vertex 1 from (1, 0, 0) to (1, 0, 3), all in one undo step.
  node->SetVertexPos(float3(0, 0, 3));
  EXPECT_EQ(node->GetUndoCount(), 3);
  EXPECT_TRUE(Same(node->GetEditMesh()->GetVertexPoint(0), float3(0, 0, 3)));
  EXPECT_TRUE(Same(node->GetEditMesh()->GetVertexPoint(1), float3(1, 0, 3)));
  // Other states only store the value.
  GetMockupEditState().selectionState = 0;
  node->SetVertexPos(float3(5, 5, 5));
  EXPECT_EQ(node->GetUndoCount(), 3);
  EXPECT_TRUE(Same(node->GetVertexPos(), float3(5, 5, 5)));
  // While the editor restores a snapshot nothing happens at all.
  SetSnapshotRestoringQuery([] { return true; });
  Select(node, {3});
  const float3 shown = node->GetVertexPos();
  node->SetVertexPos(float3(9, 9, 9));
  EXPECT_EQ(node->GetUndoCount(), 3);
  // Selecting vertex 3 under the query leaves the shown position as it was, and vertex 3 stays at
  // its cube point.
  EXPECT_TRUE(Same(node->GetVertexPos(), shown));
  EXPECT_TRUE(Same(node->GetEditMesh()->GetVertexPoint(3), float3(1, 1, 0)));
}

// --- property ------------------------------------------------------------------------

enum class Op { Flip, SplitEdge, SplitQuad, Extrude, Inset, Flags, Scale, Cut };

// A random valid selection for the operation on the node's mesh.
std::vector<int> RandomSelection(std::mt19937& rng, MockupMesh& node, Op op) {
  const Mesh& mesh = *node.GetEditMesh();
  const MeshEdgeList& edges = node.GetEditEdges();
  // The edge is picked at random. On a closed mesh, triangle0 and triangle1 both exist.
  const MeshEdge& edge = edges.GetEdge(random_meshes::Pick(rng, edges.GetEdgeCount()));
  const int3 c0 = mesh.GetTriangle(int(edge.triangle0));
  const int3 c1 = mesh.GetTriangle(int(edge.triangle1));
  switch (op) {
    case Op::Flip:
    case Op::SplitEdge:
    case Op::Cut:
      return {int(edge.from), int(edge.to)};
    case Op::SplitQuad: {
      // The three corners of the first triangle, plus the corner of the second triangle not
      // already in it, give a quad's four vertices.
      std::vector<int> quad = {c0.x, c0.y, c0.z};
      for (int v : {c1.x, c1.y, c1.z})
        if (std::find(quad.begin(), quad.end(), v) == quad.end()) quad.push_back(v);
      return quad;
    }
    default: {
      // The ring round a vertex, or a triangle or two.
      if (random_meshes::Chance(rng, 0.5)) return {c0.x, c0.y, c0.z, c1.x, c1.y, c1.z};
      const int centre = c0.x;
      std::vector<int> ring = {centre};
      for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const int3 c = mesh.GetTriangle(t);
        if (c.x != centre && c.y != centre && c.z != centre) continue;
        for (int v : {c.x, c.y, c.z})
          if (std::find(ring.begin(), ring.end(), v) == ring.end()) ring.push_back(v);
      }
      return ring;
    }
  }
}

// No old point moves, so a triangle whose corners stayed keeps its normal.
void ExpectUntouchedTrianglesAndPointsKept(const MeshState& before, const MeshState& after) {
  // A triangle's normal is compared only when its slot still holds the same three corners; each
  // point of an old vertex number is compared too.
  for (size_t t = 0; t < before.triangles.size(); ++t) {
    const int3 a = before.triangles[t], b = after.triangles[t];
    if (a.x == b.x && a.y == b.y && a.z == b.z) {
      EXPECT_TRUE(Same(after.faceNormals[t], before.faceNormals[t])) << t;
    }
  }
  for (size_t v = 0; v < before.points.size(); ++v) EXPECT_TRUE(Same(after.points[v], before.points[v])) << v;
}

TEST_F(MockupEditingTest, EveryOperationOnRandomClosedMeshesKeepsItValidAndUndoesExactly) {
  // One node, reloaded each round, carries its undo counting through all 1000 rounds.
  std::mt19937 rng(99);
  MockupMesh* node = Edit(kCubePoints, kCubeTriangles);
  const Op ops[] = {Op::Flip, Op::SplitEdge, Op::SplitQuad, Op::Extrude, Op::Inset, Op::Flags, Op::Scale, Op::Cut};
  // applied counts, per operation, the applications that returned true.
  std::map<int, int> applied;
  for (int round = 0; round < 1000; ++round) {
    const MeshData data = random_meshes::Chance(rng, 0.5) ? random_meshes::Icosphere(rng, random_meshes::Pick(rng, 2))
                                                         : random_meshes::Box(rng);
    Load(node, data.points, data.triangles, data.flags);
    ASSERT_TRUE(IsClosed(*node->GetEditMesh()));
    for (Op op : ops) {
      SCOPED_TRACE("round " + std::to_string(round) + " op " + std::to_string(int(op)));
      Select(node, RandomSelection(rng, *node, op));
      const MeshState before(*node->GetEditMesh());
      const int undo = node->GetUndoCount();
      bool done = false;
      switch (op) {
        case Op::Flip: done = FlipDiagonal(*node); break;
        case Op::SplitEdge: done = SplitEdge(*node); break;
        case Op::SplitQuad: done = SplitQuad(*node, random_meshes::Chance(rng, 0.5)); break;
        case Op::Extrude: done = Extrude(*node, int2(), nullptr); break;
        case Op::Inset: done = Inset(*node, int2(), nullptr); break;
        case Op::Flags: done = ToggleTriangleFlags(*node); break;
        case Op::Scale: done = ScaleVertices(*node, int2()); break;
        case Op::Cut: done = CutAlongEdgeLoop(*node); break;
      }
      const Mesh& mesh = *node->GetEditMesh();
      const MeshState after(mesh);
      // A refused operation must take no undo step and leave the geometry exactly as it was.
      if (!done) {
        EXPECT_EQ(node->GetUndoCount(), undo);
        EXPECT_TRUE(after.SameGeometry(before));
        continue;
      }
      ++applied[int(op)];
      EXPECT_TRUE(NoMissingOrUnusedVertex(mesh));
      if (op == Op::Cut) {
        // The kept side is renumbered and open along the loop.
        EXPECT_LT(mesh.GetTriangleCount(), int(before.triangles.size()));
      } else {
        EXPECT_TRUE(IsClosed(mesh));
        ExpectUntouchedTrianglesAndPointsKept(before, after);
      }
      // Vertex normals are unit wherever a triangle has an area.
      for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const float length = mesh.GetVertexNormal(v).Length();
        // A vertex normal is either unit within 1e-4 or exactly zero.
        EXPECT_TRUE(std::fabs(length - 1.0f) < 1e-4f || length == 0.0f) << v << " " << length;
      }
      if (op == Op::Flags) continue;  // no undo step of its own
      ASSERT_EQ(node->GetUndoCount(), undo + 1);
      // Stepping the undo count back by one must restore every point, corner and flag exactly.
      node->SetUndoCount(undo);
      EXPECT_EQ(node->GetUndoCount(), undo);
      EXPECT_TRUE(MeshState(*node->GetEditMesh()).SameGeometry(before));
    }
  }
  // Each operation was really exercised.
  for (Op op : ops) EXPECT_GT(applied[int(op)], op == Op::Cut ? 100 : 500) << int(op);
}

}  // namespace
