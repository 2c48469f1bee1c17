// The mock-up mesh node and its undo stack on meshes of the recording render
// device: class values, committing with hard edges and the face mapping,
// saving through the dialog answerer, undo and redo by "undocount", and a
// property test of commits over random edit meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "collision/shapes/CollisionMesh.h"
#include "common/DialogAnswerer.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "editor/MeshEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupUndo.h"
#include "editor/ResourceFileChooser.h"
#include "render/MeshFixture.h"
#include "render/RandomMeshes.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

namespace {

// Hears "addundolabel".
class UndoLabelLog : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnAddUndoLabel(Word* block) { labels.emplace_back(block[0], WordToPointer<const char>(block[1])); }
  std::vector<std::pair<Word, std::string>> labels;
};

const std::vector<float3> kMeshCubePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Outward faces (clockwise seen from outside).
const std::vector<int3> kMeshCubeTriangles = {{0, 6, 4}, {0, 2, 6}, {1, 7, 3}, {1, 5, 7}, {0, 5, 1}, {0, 4, 5},
                                          {2, 7, 6}, {2, 3, 7}, {0, 3, 2}, {0, 1, 3}, {4, 7, 5}, {4, 6, 7}};

class MockupMeshTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    // Named events reach their subscribers (the mesh fixture only records them).
    InstallNamedEventHooks();
    RegisterMockupMeshClass();
    auto* type = new ClassType("UndoLabelLog", nullptr, &UndoLabelLog::ClassRecord);
    UndoLabelLog::ClassRecord = type;
    type->SetParent(Entity::ClassRecord);
    type->AddMethod("addundolabel(entity,string)", Native<&UndoLabelLog::OnAddUndoLabel>, FUNCTION_HANDLER);
    undoLog = new UndoLabelLog;
    SubscribeToEvent("addundolabel", undoLog);
    DialogAnswerer::Instance().Reset();
    SetResourceFileChooser(nullptr);
  }
  void TearDown() override {
    for (MockupMesh* node : nodes) node->Destroy();
    nodes.clear();
    delete undoLog;
    EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
    DialogAnswerer::Instance().Reset();
    MeshFixture::TearDown();
  }

  MockupMesh* AddNode(const char* meshName = nullptr) {
    // Made through the class, so that class-wide events reach it.
    auto* node = static_cast<MockupMesh*>(MockupMesh::ClassRecord->CreateInstance());
    nodes.push_back(node);
    if (meshName) node->SetMesh(meshName);
    return node;
  }
  // Writes a mesh file under the temporary folder.
  static void WriteMesh(const char* name, const std::vector<float3>& points, const std::vector<int3>& triangles) {
    MeshHandle mesh = MakeMesh(points, triangles);
    mesh->Update();
    ASSERT_TRUE(mesh->SaveAs(name));
  }
  // A node being edited over a cube file.
  MockupMesh* EditCube(const char* name = "cube.mesh") {
    WriteMesh(name, kMeshCubePoints, kMeshCubeTriangles);
    MockupMesh* node = AddNode(name);
    node->BeginEditing();
    return node;
  }
  // One undoable edit: vertex v of the edit mesh moves to point.
  static void MoveVertex(MockupMesh* node, int v, float3 point) {
    node->BeginUndoStep("move");
    node->GetEditMesh()->SetVertexPoint(v, point);
    node->RefreshMesh();
    node->CommitEdit();
  }
  static std::vector<float3> Points(const Mesh& mesh) {
    std::vector<float3> points;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) points.push_back(mesh.GetVertexPoint(i));
    return points;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<MockupMesh*> nodes;
  UndoLabelLog* undoLog = nullptr;
};

bool MeshNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// --- class and values ---------------------------------------------------------------------

TEST_F(MockupMeshTest, ANewNodeHasTheClassDefaultsAndSharesTheClassWideValues) {
  MockupMesh* a = AddNode();
  MockupMesh* b = AddNode();
  EXPECT_EQ(a->GetEdgeAngle(), 45.0f);
  EXPECT_EQ(a->GetTileSize(), 1.0f);
  EXPECT_EQ(a->GetSelectionMode(), MOCKUP_SELECT_MULTI);
  EXPECT_EQ(a->GetUndoCount(), 0);
  EXPECT_EQ(a->GetEditMesh(), nullptr);
  EXPECT_FALSE(a->IsModified());
  EXPECT_EQ(a->GetSnapGrid(), 0.1f);
  EXPECT_EQ(a->GetWeldDistance(), 0.01f);
  EXPECT_TRUE(a->GetRenderFlagWord() & RENDER_WIREFRAME);
  // Without a display mesh: neither ready nor visible, and nothing to pick.
  EXPECT_FALSE(a->IsReady());
  EXPECT_FALSE(a->IsVisible());

  a->SetSnapGrid(0.25f);
  a->SetWeldDistance(0.05f);
  a->SetVertexPos(float3(1, 2, 3));
  EXPECT_EQ(b->GetSnapGrid(), 0.25f);
  EXPECT_EQ(b->GetWeldDistance(), 0.05f);
  EXPECT_TRUE(MeshNear(b->GetVertexPos(), float3(1, 2, 3)));

  ClassType* type = MockupMesh::ClassRecord;
  EXPECT_EQ(type->GetParent(), Model::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Mockup");
  EXPECT_TRUE(type->GetFlags() & CLASS_UPDATE_IN_EDITOR);
  std::vector<std::string> names;
  for (Property* property : type->GetOwnProperties()) names.push_back(property->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"edgeangle", "tilesize", "selectionmode", "undocount", "snapgrid",
                                             "welddist", "vertexpos"}));
  for (const char* method : {"SaveMesh", "SaveMeshAs", "Rect", "resourcechanged"})
    EXPECT_NE(type->FindMethod(method, false), nullptr) << method;
}

TEST_F(MockupMeshTest, RectGivesANodeWithoutAMeshATwoSidedSquare) {
  MockupMesh* node = AddNode();
  node->CreateRect();
  ASSERT_NE(node->GetMesh(), nullptr);
  EXPECT_TRUE(node->IsReady());
  EXPECT_TRUE(node->IsVisible());
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 4);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleCount(), 4);
  // The two sides meet at cosine -1 along the border: hard, so each side has
  // its own four corners; the diagonal is smooth.
  Mesh& display = *node->GetMesh();
  EXPECT_EQ(display.GetVertexCount(), 8);
  EXPECT_EQ(display.GetTriangleCount(), 4);
  EXPECT_TRUE(MeshNear(display.GetTriangleNormal(0), float3(0, 0, 1)) || MeshNear(display.GetTriangleNormal(0), float3(0, 0, -1)));
  EXPECT_TRUE(MeshNear(display.GetTriangleNormal(0), display.GetTriangleNormal(2) * -1.0f));
  EXPECT_TRUE(node->IsModified());
  // Visible while it draws its geometry or its wireframe at some opacity.
  node->SetRenderFlags(RENDER_WIREFRAME);
  EXPECT_TRUE(node->IsVisible());
  node->SetRenderFlags(0);
  EXPECT_FALSE(node->IsVisible());
  node->SetRenderFlags(RENDER_GEOMETRY);
  node->SetOpacity(0.0f);
  EXPECT_FALSE(node->IsVisible());
  // The node is not the one being edited: no undo step was taken.
  EXPECT_EQ(node->GetUndoCount(), 0);
  EXPECT_TRUE(undoLog->labels.empty());
}

TEST_F(MockupMeshTest, PickingNeedsAMeshAndTheGeometryFlag) {
  MockupMesh* node = AddNode();
  struct Case {
    bool withMesh;
    uint32 flags;
    bool hit;
  };
  for (const Case& c : {Case{false, COLINFO_GEOMETRY, false}, Case{true, COLINFO_COLLISION, false},
                        Case{true, COLINFO_GEOMETRY, true}}) {
    SCOPED_TRACE(c.flags);
    if (c.withMesh && !node->GetMesh()) node->CreateRect();
    RayQuery query;
    query.Init(1e30f, c.flags, 0, 0);
    EXPECT_EQ(node->LineIntersect(float3(0.2f, 0.3f, -5), float3(0, 0, 10), query), c.hit);
  }
}

TEST_F(MockupMeshTest, AChangedDisplayMeshGetsItsEdgesAndFacesAgain) {
  WriteMesh("cube.mesh", kMeshCubePoints, kMeshCubeTriangles);
  MockupMesh* node = AddNode("cube.mesh");
  Mesh& display = *node->GetMesh();
  display.SetVertexPoint(7, float3(1, 1, 2));
  ASSERT_FALSE(display.GetFlags() & (MESH_EDGES_BUILT | MESH_FACES_BUILT));
  display.Update();  // "resourcechanged"
  EXPECT_TRUE(display.GetFlags() & MESH_EDGES_BUILT);
  EXPECT_TRUE(display.GetFlags() & MESH_FACES_BUILT);
  EXPECT_EQ(display.GetEdgeList().GetEdgeCount(), 18);
  EXPECT_TRUE(display.GetEdgeList().IsClosed());
  // The raised corner tilts each triangle of the top by exactly 45 degrees
  // towards a side, which it joins (not above the edge angle): five faces.
  EXPECT_EQ(display.GetFaceList().GetFaceCount(), 5);
}

// --- commit ---------------------------------------------------------------------------

TEST_F(MockupMeshTest, EdgeAngleSplitsTheCubeAtItsHardEdges) {
  MockupMesh* node = EditCube();
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 8);
  EXPECT_EQ(node->GetEditEdges().GetEdgeCount(), 18);
  struct Case {
    float angle;
    int vertices;
  };
  // 0: only the flat diagonals are not above the angle; 180: nothing is hard
  // on a closed cube.
  for (const Case& c : {Case{0.0f, 24}, Case{180.0f, 8}, Case{45.0f, 24}, Case{90.0f, 8}}) {
    SCOPED_TRACE(c.angle);
    node->SetEdgeAngle(c.angle);
    EXPECT_EQ(node->GetMesh()->GetVertexCount(), c.vertices);
    EXPECT_EQ(node->GetMesh()->GetTriangleCount(), 12);
    EXPECT_TRUE(node->IsModified());
  }
}

TEST_F(MockupMeshTest, SameValueSettersDoNothingAndOtherNodesOnlyStore) {
  MockupMesh* node = EditCube();
  ASSERT_FALSE(node->IsModified());
  node->SetEdgeAngle(45.0f);
  node->SetTileSize(1.0f);
  EXPECT_FALSE(node->IsModified());  // nothing committed
  EXPECT_EQ(node->GetMesh()->GetVertexCount(), 8);

  MockupMesh* other = AddNode("cube.mesh");
  other->SetEdgeAngle(10.0f);
  other->SetTileSize(3.0f);
  EXPECT_EQ(other->GetEdgeAngle(), 10.0f);
  EXPECT_EQ(other->GetTileSize(), 3.0f);
  EXPECT_FALSE(other->IsModified());
  EXPECT_EQ(other->GetEditMesh(), nullptr);
}

TEST_F(MockupMeshTest, ZeroTileSizeMapsWithTheSmallestTileAndKeepsTheValue) {
  MockupMesh* node = EditCube();
  node->SetTileSize(0.0f);
  EXPECT_EQ(node->GetTileSize(), 0.0f);
  Mesh& display = *node->GetMesh();
  float largest = 0.0f;
  for (int i = 0; i < display.GetVertexCount(); ++i) {
    const float2 uv = display.GetVertexUV(i);
    ASSERT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << i;
    largest = std::max({largest, std::fabs(uv.x), std::fabs(uv.y)});
  }
  EXPECT_NEAR(largest, 1.0f / kMockupMinTileSize, 1e-2f);
}

TEST_F(MockupMeshTest, SplittingKeepsEveryCornerAtItsPointWhereEdgesCarryThreeTriangles) {
  // a b c and the edges a-b and c-a walked by three triangles each: T's
  // corner at a is on no edge record of T.
  const std::vector<float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, -1, 0.3f},
                                      {-1, 0.5f, 0.2f}, {0.5f, -1, -0.4f}, {-1, 0.5f, -0.3f}};
  enum { a, b, c, x, z, y, w };
  const std::vector<int3> triangles = {{b, a, x}, {a, c, z}, {a, b, c}, {a, b, y}, {c, a, w}};
  MeshHandle mesh = MakeMesh(points, triangles, VERTEX_POS | VERTEX_NORMAL);
  mesh->Update();
  for (float cosLimit : {1.0f, 0.0f, -1.0f}) {
    SCOPED_TRACE(cosLimit);
    MeshHandle split = MakeMesh(points, triangles, VERTEX_POS | VERTEX_NORMAL);
    split->Update();
    const int count = SplitHardEdges(*split, cosLimit);
    ASSERT_EQ(count, split->GetVertexCount());
    EXPECT_LE(count, 15);
    ASSERT_EQ(split->GetTriangleCount(), 5);
    for (int t = 0; t < 5; ++t) {
      const int3 before = mesh->GetTriangle(t), after = split->GetTriangle(t);
      for (int k = 0; k < 3; ++k) {
        const int old = k == 0 ? before.x : k == 1 ? before.y : before.z;
        const int now = k == 0 ? after.x : k == 1 ? after.y : after.z;
        ASSERT_LT(unsigned(now), unsigned(count));
        EXPECT_TRUE(MeshNear(split->GetVertexPoint(now), points[size_t(old)])) << t << " " << k;
      }
    }
  }
}

TEST_F(MockupMeshTest, ABentFaceUnrollsWithItsTrueLength) {
  // Half a cylinder side of radius 1 and height 2 in one face: eight strips
  // bent round z. With a bend limit of 60 degrees the strips join in one face.
  std::vector<float3> points;
  std::vector<int3> triangles;
  const int strips = 8;
  const float pi = 3.14159265f;
  for (int i = 0; i <= strips; ++i) {
    const float a = pi * float(i) / strips;
    points.emplace_back(std::cos(a), std::sin(a), 0.0f);
    points.emplace_back(std::cos(a), std::sin(a), 2.0f);
  }
  for (int i = 0; i < strips; ++i) {
    const int b = 2 * i;
    triangles.emplace_back(b, b + 1, b + 3);
    triangles.emplace_back(b, b + 3, b + 2);
  }
  WriteMesh("half.mesh", points, triangles);
  MockupMesh* node = AddNode("half.mesh");
  node->SetEdgeAngle(60.0f);
  node->BeginEditing();
  node->CommitEdit();
  Mesh& display = *node->GetMesh();
  ASSERT_EQ(display.GetFaceList().GetFaceCount(), 1);
  // Across the strip, u spans the arc length (pi times the chord factor of
  // eight straight steps); along it, v spans the height.
  float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
  for (int i = 0; i < display.GetVertexCount(); ++i) {
    const float2 uv = display.GetVertexUV(i);
    uMin = std::min(uMin, uv.x), uMax = std::max(uMax, uv.x);
    vMin = std::min(vMin, uv.y), vMax = std::max(vMax, uv.y);
  }
  // Each step is projected on the turn of the mean normal at its ends: the
  // inner steps keep their chord length; at the two rims the vertex normal is
  // the end strip's own, half a step off, so those steps lose cos(pi / 32).
  const float chord = 2.0f * std::sin(pi / (2.0f * strips));
  EXPECT_NEAR(uMax - uMin, chord * (strips - 2 + 2 * std::cos(pi / (4.0f * strips))), 1e-4f);
  EXPECT_NEAR(vMax - vMin, 2.0f, 1e-4f);
}

// --- saving ---------------------------------------------------------------------------

TEST_F(MockupMeshTest, SaveMeshAsCancelledChangesNothing) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 1.5f));
  ASSERT_TRUE(node->IsModified());
  const std::vector<float3> before = Points(*node->GetMesh());
  DialogAnswerer::Instance().Expect(-1, "");
  EXPECT_FALSE(node->SaveMeshFile(""));
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].kind, platform::DialogKind::FileSave);
  EXPECT_TRUE(node->IsModified());
  EXPECT_STREQ(node->GetMeshName(), "cube.mesh");
  const std::vector<float3> after = Points(*node->GetMesh());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(MeshNear(after[i], before[i])) << i;
}

TEST_F(MockupMeshTest, SavingASharedMeshLeavesTheOtherNodeOnTheOldFile) {
  MockupMesh* node = EditCube();
  MockupMesh* other = AddNode("cube.mesh");
  ASSERT_EQ(node->GetMesh(), other->GetMesh());
  MoveVertex(node, 7, float3(1, 1, 1.5f));
  DialogAnswerer::Instance().Expect(0, temp.Path("stretched"));
  ASSERT_TRUE(node->SaveMeshFile(""));
  EXPECT_STREQ(node->GetMeshName(), "stretched.mesh");
  EXPECT_STREQ(other->GetMeshName(), "cube.mesh");
  EXPECT_NE(node->GetMesh(), other->GetMesh());
  EXPECT_FALSE(node->IsModified());
  // The node being edited now edits the saved file's content.
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 8);
  EXPECT_NE(ReadFile(temp.Path("stretched.mesh")).find("1.500000"), std::string::npos);
  EXPECT_EQ(ReadFile(temp.Path("cube.mesh")).find("1.500000"), std::string::npos);
}

TEST_F(MockupMeshTest, AFailedSaveKeepsThePathAndTheModifiedMark) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 1.5f));
  std::ofstream(temp.Path("blocker")) << "a file where a folder should be";
  EXPECT_FALSE(node->SaveMeshFile("blocker/cube.mesh"));
  EXPECT_TRUE(node->IsModified());
  EXPECT_STREQ(node->GetMeshName(), "cube.mesh");
  EXPECT_TRUE(LogHas("blocker/cube.mesh"));
  // SaveMesh() writes to the mesh's own file.
  node->ScriptSaveMesh(nullptr);
  EXPECT_FALSE(node->IsModified());
  EXPECT_NE(ReadFile(temp.Path("cube.mesh")).find("1.500000"), std::string::npos);
}

TEST_F(MockupMeshTest, ACommittedBoxSavesAndReloadsWithItsPointsAndUVs) {
  WriteMesh("box.mesh", {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                         {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
            kMeshCubeTriangles);
  MockupMesh* node = AddNode("box.mesh");
  node->BeginEditing();
  node->SetTileSize(0.5f);
  ASSERT_TRUE(node->IsModified());
  ASSERT_TRUE(node->SaveMeshFile("saved.mesh"));
  Mesh& saved = *node->GetMesh();
  MeshHandle reloaded(new Mesh("saved.mesh", ""));
  ASSERT_EQ(reloaded->GetVertexCount(), saved.GetVertexCount());
  ASSERT_EQ(reloaded->GetTriangleCount(), saved.GetTriangleCount());
  EXPECT_EQ(saved.GetVertexCount(), 24);
  for (int i = 0; i < saved.GetVertexCount(); ++i) {
    EXPECT_TRUE(MeshNear(reloaded->GetVertexPoint(i), saved.GetVertexPoint(i))) << i;
    const float2 a = reloaded->GetVertexUV(i), b = saved.GetVertexUV(i);
    EXPECT_NEAR(a.x, b.x, 1e-5f) << i;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << i;
  }
  for (int t = 0; t < saved.GetTriangleCount(); ++t) {
    const int3 a = reloaded->GetTriangle(t), b = saved.GetTriangle(t);
    EXPECT_EQ(std::tie(a.x, a.y, a.z), std::tie(b.x, b.y, b.z)) << t;
  }
  std::ifstream pinned(std::string(KAVEL_EDITOR_TEST_DATA) + "/mockup_box.mesh");
  ASSERT_TRUE(pinned.good());
  std::stringstream expected;
  expected << pinned.rdbuf();
  EXPECT_EQ(ReadFile(temp.Path("saved.mesh")), expected.str());
}

// --- undo -----------------------------------------------------------------------------

TEST_F(MockupMeshTest, UndoOneToZeroToOne) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 1.5f));
  EXPECT_EQ(node->GetUndoCount(), 1);
  ASSERT_EQ(undoLog->labels.size(), 1u);
  EXPECT_EQ(undoLog->labels[0].second, "undocount change");
  EXPECT_EQ(GetMockupUndoStack().GetCount(), 1);

  node->SetUndoCount(0);
  EXPECT_EQ(node->GetUndoCount(), 0);
  EXPECT_TRUE(MeshNear(node->GetEditMesh()->GetVertexPoint(7), float3(1, 1, 1)));
  node->SetUndoCount(1);
  EXPECT_EQ(node->GetUndoCount(), 1);
  EXPECT_TRUE(MeshNear(node->GetEditMesh()->GetVertexPoint(7), float3(1, 1, 1.5f)));
  // The display mesh follows.
  float highest = 0.0f;
  for (const float3& p : Points(*node->GetMesh())) highest = std::max(highest, p.z);
  EXPECT_EQ(highest, 1.5f);
}

TEST_F(MockupMeshTest, ANewEditAfterUndoingEndsTheRedoStates) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 2));
  MoveVertex(node, 6, float3(0, 1, 2));
  node->SetUndoCount(1);
  node->SetUndoCount(0);
  MoveVertex(node, 0, float3(0, 0, -1));
  EXPECT_EQ(node->GetUndoCount(), 1);
  node->SetUndoCount(2);  // nothing to redo: the mesh stays, the value is stored
  EXPECT_EQ(node->GetUndoCount(), 2);
  const Mesh& edit = *node->GetEditMesh();
  EXPECT_TRUE(MeshNear(edit.GetVertexPoint(0), float3(0, 0, -1)));
  EXPECT_TRUE(MeshNear(edit.GetVertexPoint(7), float3(1, 1, 1)));
  EXPECT_TRUE(MeshNear(edit.GetVertexPoint(6), float3(0, 1, 1)));
}

TEST_F(MockupMeshTest, UndoCountOnANodeNotBeingEditedIsIgnored) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 2));
  MockupMesh* other = AddNode("cube.mesh");
  other->SetUndoCount(5);
  EXPECT_EQ(other->GetUndoCount(), 0);
  EXPECT_EQ(GetMockupUndoStack().GetCount(), 1);
  EXPECT_TRUE(MeshNear(node->GetEditMesh()->GetVertexPoint(7), float3(1, 1, 2)));
}

TEST_F(MockupMeshTest, FiveToTwoStepsBackOnce) {
  MockupMesh* node = EditCube();
  for (int i = 1; i <= 5; ++i) MoveVertex(node, 7, float3(1, 1, 1.0f + float(i)));
  node->SetUndoCount(2);
  EXPECT_EQ(node->GetUndoCount(), 2);
  EXPECT_EQ(GetMockupUndoStack().GetCount(), 4);
  EXPECT_TRUE(MeshNear(node->GetEditMesh()->GetVertexPoint(7), float3(1, 1, 5)));
}

TEST_F(MockupMeshTest, RectOnTheEditedNodeIsOneUndoStep) {
  MockupMesh* node = EditCube();
  node->ScriptRect(nullptr);
  EXPECT_EQ(node->GetUndoCount(), 1);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 4);
  node->SetUndoCount(0);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 8);
  EXPECT_EQ(node->GetEditMesh()->GetTriangleCount(), 12);
  EXPECT_EQ(node->GetMesh()->GetVertexCount(), 24);
  node->SetUndoCount(1);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 4);
  EXPECT_EQ(node->GetMesh()->GetVertexCount(), 8);
}

TEST_F(MockupMeshTest, BeginningToEditEmptiesTheStackAndAFullStackIsReportedOnce) {
  MockupMesh* node = EditCube();
  for (int i = 0; i < kUndoSlots; ++i) node->BeginUndoStep("step");
  EXPECT_EQ(node->GetUndoCount(), kUndoSlots);
  node->BeginUndoStep("step");
  node->BeginUndoStep("step");
  EXPECT_EQ(node->GetUndoCount(), kUndoSlots);
  EXPECT_EQ(int(undoLog->labels.size()), kUndoSlots);
  auto fullReports = [this] {
    int count = 0;
    for (const LogRecorder::Line& line : log.Lines()) count += line.text.find("cannot be undone") != std::string::npos;
    return count;
  };
  EXPECT_EQ(fullReports(), 1);
  // Editing again starts an empty history, and the report comes once more.
  node->BeginEditing();
  EXPECT_EQ(GetMockupUndoStack().GetCount(), 0);
  EXPECT_EQ(node->GetUndoCount(), 0);
  for (int i = 0; i <= kUndoSlots; ++i) node->BeginUndoStep("step");
  EXPECT_EQ(fullReports(), 2);
}

TEST_F(MockupMeshTest, DestroyingTheEditedNodeForgetsItAndEmptiesTheStack) {
  MockupMesh* node = EditCube();
  MoveVertex(node, 7, float3(1, 1, 2));
  ASSERT_EQ(MockupMesh::GetEditingNode(), node);
  nodes.clear();
  node->Destroy();
  EXPECT_EQ(MockupMesh::GetEditingNode(), nullptr);
  EXPECT_EQ(GetMockupUndoStack().GetCount(), 0);
  EXPECT_EQ(GetMockupUndoStack().GetSlot(0), nullptr);
  // Another node takes over with an empty history.
  MockupMesh* next = EditCube("second.mesh");
  next->SetUndoCount(0);
  EXPECT_TRUE(MeshNear(next->GetEditMesh()->GetVertexPoint(7), float3(1, 1, 1)));
}

}  // namespace

// --- property ------------------------------------------------------------------------

namespace {

// The cosine the edge list gives two stored face normals.
float EdgeCosine(const float3& a, const float3& b) {
  if (a.x == b.x && a.y == b.y && a.z == b.z) return 1.0f;
  return std::min(a.Dot(b), 1.0f);
}

// Corner classes of a mesh by brute force: two corners at the same point are
// one class when their triangles walk an edge through that point in opposite
// directions and turn by no more than the limit (never when folded back).
// -1 when some edge is not walked by one triangle, or by two in opposite
// directions (the count is only defined on such meshes).
int CountCornerClasses(const Mesh& mesh, float cosLimit) {
  const int triangles = mesh.GetTriangleCount();
  std::vector<int> parent(size_t(triangles) * 3);
  std::iota(parent.begin(), parent.end(), 0);
  std::function<int(int)> root = [&](int c) { return parent[size_t(c)] == c ? c : parent[size_t(c)] = root(parent[size_t(c)]); };
  using Key = std::tuple<float, float, float>;
  auto key = [&](int t, int k) {
    const int3 c = mesh.GetTriangle(t);
    const float3 p = mesh.GetVertexPoint(k == 0 ? c.x : k == 1 ? c.y : c.z);
    return Key(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
  };
  // Directed position edges -> (triangle, corner of the edge's start).
  std::map<std::pair<Key, Key>, std::vector<std::pair<int, int>>> walks;
  for (int t = 0; t < triangles; ++t)
    for (int k = 0; k < 3; ++k) {
      if (key(t, k) == key(t, (k + 1) % 3)) return -1;
      walks[{key(t, k), key(t, (k + 1) % 3)}].push_back({t, k});
    }
  for (const auto& [edge, list] : walks) {
    if (list.size() != 1) return -1;
    auto back = walks.find({edge.second, edge.first});
    if (back == walks.end()) continue;
    const auto [t0, k0] = list[0];
    const auto [t1, k1] = back->second[0];
    if (t0 > t1) continue;  // each pair once
    const float cosine = EdgeCosine(mesh.GetTriangleNormal(t0), mesh.GetTriangleNormal(t1));
    if (!(cosine >= cosLimit && cosine > -1.0f)) continue;
    // t0 walks a->b from corner k0; t1 walks b->a from corner k1.
    const int a0 = t0 * 3 + k0, b0 = t0 * 3 + (k0 + 1) % 3;
    const int b1 = t1 * 3 + k1, a1 = t1 * 3 + (k1 + 1) % 3;
    parent[size_t(root(a0))] = root(a1);
    parent[size_t(root(b0))] = root(b1);
  }
  int classes = 0;
  for (int c = 0; c < triangles * 3; ++c) classes += root(c) == c;
  return classes;
}

}  // namespace

TEST_F(MockupMeshTest, CommitsOfRandomEditMeshesGiveValidSplitAndMappedDisplayMeshes) {
  MockupMesh* node = AddNode();
  node->CreateRect();
  Mesh& edit = *node->GetEditMesh();
  Mesh& display = *node->GetMesh();
  std::mt19937 rng(97);
  const float angles[] = {0.0f, 30.0f, 45.0f, 90.0f, 180.0f};
  int counted = 0, flatFaces = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const MeshData data = random_meshes::AnyMesh(rng);
    node->SetEdgeAngle(angles[random_meshes::Pick(rng, 5)]);
    node->SetTileSize(random_meshes::Uniform(rng, 0.25f, 2.0f));
    ASSERT_TRUE(edit.Init(int(data.points.size()), int(data.triangles.size()), VERTEX_POS | VERTEX_NORMAL));
    for (size_t i = 0; i < data.points.size(); ++i) edit.SetVertexPoint(int(i), data.points[i]);
    for (size_t t = 0; t < data.triangles.size(); ++t) {
      edit.SetTriangle(int(t), data.triangles[t].x, data.triangles[t].y, data.triangles[t].z);
      edit.SetTriangleFlag(int(t), data.flags[t]);
    }
    node->RefreshMesh();
    node->CommitEdit();
    SCOPED_TRACE("points " + std::to_string(data.points.size()) + " triangles " + std::to_string(data.triangles.size()) +
                 " angle " + std::to_string(node->GetEdgeAngle()));

    // The weld of the commit, for the expected flags and corner classes.
    MeshHandle welded = MakeMesh(data.points, data.triangles);
    for (size_t t = 0; t < data.flags.size(); ++t) welded->SetTriangleFlag(int(t), data.flags[t]);
    WeldVertices(*welded, kMockupCommitWeld);
    welded->Update();
    const float cosLimit = std::cos(node->GetEdgeAngle() * 3.14159265358979f / 180.0f);
    // Defined where every edge is walked once each way at most (not on
    // soups whose edges carry three triangles or more).
    const int classes = CountCornerClasses(*welded, cosLimit);

    // Valid: corners inside, flags kept, a finite uv set; on the meshes with
    // a defined count, unit normals (zero only beside a triangle without area).
    ASSERT_TRUE(display.GetVertexBuffer()->GetFormat() & VERTEX_UV1);
    const int vertices = display.GetVertexCount();
    ASSERT_EQ(display.GetTriangleCount(), welded->GetTriangleCount());
    std::vector<bool> besideFlat(size_t(vertices), false);
    for (int t = 0; t < display.GetTriangleCount(); ++t) {
      const int3 c = display.GetTriangle(t);
      ASSERT_TRUE(unsigned(c.x) < unsigned(vertices) && unsigned(c.y) < unsigned(vertices) &&
                  unsigned(c.z) < unsigned(vertices));
      EXPECT_EQ(display.GetTriangleFlag(t), welded->GetTriangleFlag(t));
      if (display.GetTriangleNormal(t).Length() == 0.0f)
        besideFlat[size_t(c.x)] = besideFlat[size_t(c.y)] = besideFlat[size_t(c.z)] = true;
    }
    for (int i = 0; i < vertices; ++i) {
      const float length = display.GetVertexNormal(i).Length();
      if (classes >= 0 && !besideFlat[size_t(i)]) {
        EXPECT_NEAR(length, 1.0f, 1e-4f) << i;
      }
      const float2 uv = display.GetVertexUV(i);
      EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << i;
    }
    if (classes < 0) continue;
    // The vertex count is the number of corner classes of the welded mesh.
    EXPECT_EQ(vertices, classes);
    ++counted;

    // Flat faces: every corner's uv is its projection on the face frame.
    const MeshFaceList& faces = display.GetFaceList();
    for (int f = 0; f < faces.GetFaceCount(); ++f) {
      const MeshPolygon& face = faces.GetFace(f);
      std::vector<int> members;
      for (int t = 0; t < display.GetTriangleCount(); ++t) {
        const int3 c = display.GetTriangle(t);
        if (faces.FindFaceOfTriangle(uint32_t(c.x), uint32_t(c.y), uint32_t(c.z)) == f) members.push_back(t);
      }
      if (face.outline.size() < 3 || members.empty()) continue;
      bool flat = true;
      float3 sum;
      for (int t : members) {
        const float3 n = display.GetTriangleNormal(t);
        flat = flat && n.Length() > 0.5f && n.Dot(display.GetTriangleNormal(members[0])) > 1.0f - 1e-6f;
        sum = sum + n;
      }
      if (!flat) continue;
      ++flatFaces;
      const float3 normal = sum.GetNormalized();
      const float3 origin = display.GetVertexPoint(int(face.outline[0]));
      const float3 u = (display.GetVertexPoint(int(face.outline[1])) - origin).GetNormalized();
      const float3 v = normal.Cross(u).GetNormalized();
      for (int t : members) {
        const int3 c = display.GetTriangle(t);
        for (int vertex : {c.x, c.y, c.z}) {
          const float3 offset = display.GetVertexPoint(vertex) - origin;
          const float2 uv = display.GetVertexUV(vertex);
          EXPECT_NEAR(uv.x, offset.Dot(u) / node->GetTileSize(), 1e-5f) << "face " << f << " vertex " << vertex;
          EXPECT_NEAR(uv.y, offset.Dot(v) / node->GetTileSize(), 1e-5f) << "face " << f << " vertex " << vertex;
        }
      }
    }
  }
  // Most meshes have a defined count, and flat faces came up.
  EXPECT_GT(counted, 75);
  EXPECT_GT(flatFaces, 100);
}

// --- convex collision ---------------------------------------------------------------------

TEST_F(MockupMeshTest, AnEditedCubeGetsItsHullAsACollisionChildAfterASave) {
  MockupMesh* node = EditCube("cube.mesh");
  MoveVertex(node, 0, {-2, -2, -2});
  ASSERT_TRUE(node->IsModified());
  EXPECT_EQ(node->BuildConvexCollision(false), 1);
  // The unsaved change went to the mesh file first, and the hull beside it.
  EXPECT_FALSE(node->IsModified());
  EXPECT_TRUE(std::filesystem::exists(temp.Path("cube_0.mesh")));
  int volumes = 0;
  for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (dynamic_cast<CollisionMesh*>(child)) ++volumes;
  EXPECT_EQ(volumes, 1);
}
