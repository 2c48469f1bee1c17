// Editing a mock-up in the editor view, driven frame by frame with scripted
// keyboard and mouse devices and a camera at the origin looking along +z
// (400 x 400 pixels, 90 degrees: 0.025 metres per pixel at depth 5).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "collision/CollisionClasses.h"
#include "collision/shapes/CollisionMesh.h"
#include "collision/CollisionSubsystem.h"
#include "devices/KeyCodes.h"
#include "devices/NullInputDevices.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupUndo.h"
#include "editor/MockupView.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/RenderPass.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/Mesh.h"
#include "render/MeshFixture.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

namespace {

const std::vector<float3> kViewCubePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
const std::vector<int3> kViewCubeTriangles = {{0, 6, 4}, {0, 2, 6}, {1, 7, 3}, {1, 5, 7}, {0, 5, 1}, {0, 4, 5},
                                          {2, 7, 6}, {2, 3, 7}, {0, 3, 2}, {0, 1, 3}, {4, 7, 5}, {4, 6, 7}};

class ScriptedKeyboard : public NullKeyboard {
 public:
  bool IsKeyDown(int code) override { return down.count(code) != 0; }
  bool IsKeyPressed(int code) override { return pressed.count(code) != 0; }
  bool IsShiftDown() override { return shift; }
  bool IsCtrlDown() override { return ctrl; }
  std::set<int> down, pressed;
  bool shift = false, ctrl = false;
};

class ScriptedMouse : public NullMouse {
 public:
  int2 GetPosition() override { return position; }
  void CaptureButton(int button, const char* name) override { owner[button] = name; }
  void ReleaseButton(int button) override { owner[button].clear(); }
  bool IsButtonCaptured(int button) override { return !owner[button].empty(); }
  const char* GetButtonOwner(int button) override { return owner[button].c_str(); }
  bool IsButtonPressed(int button, const char* caller) override { return pressed[button] && owner[button] == caller; }
  bool IsButtonDown(int button, const char* caller) override { return down[button] && owner[button] == caller; }
  int2 position;
  std::string owner[4];
  bool pressed[4] = {};
  bool down[4] = {};
};

class MockupViewTest : public MeshFixture {
 protected:
  void SetUp() override {
    RegisterCollisionSubsystem();
    MeshFixture::SetUp();
    RegisterCollisionClasses();
    InstallNamedEventHooks();
    RegisterMockupMeshClass();
    RegisterCameraClass();
    ResetMockupEditState();
    ResetMockupHoverState();
    MockupMesh::snapGrid = 0.1f;
    MockupMesh::weldDistance = 0.01f;
    device->SetViewport(0, 0, 400, 400);
    camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->UpdateProjection();
    CurrentCamera = camera;
  }
  void TearDown() override {
    for (MockupMesh* node : nodes) node->Destroy();
    nodes.clear();
    CurrentCamera = nullptr;
    camera->Destroy();
    ResetMockupEditState();
    ResetMockupHoverState();
    MockupMesh::vertexPos = float3();
    MeshFixture::TearDown();
  }

  // A selected cube node at pos whose edit mesh is the unit cube.
  MockupMesh* Cube(float3 pos = {0, 0, 5}) {
    auto* node = static_cast<MockupMesh*>(MockupMesh::ClassRecord->CreateInstance());
    nodes.push_back(node);
    node->SetPos(pos);
    node->CreateRect();
    node->BeginEditing();
    Mesh& edit = *node->GetEditMesh();
    EXPECT_TRUE(edit.Init(8, 12, VERTEX_POS | VERTEX_NORMAL));
    for (int i = 0; i < 8; ++i) edit.SetVertexPoint(i, kViewCubePoints[size_t(i)]);
    for (int t = 0; t < 12; ++t) {
      const int3 tri = kViewCubeTriangles[size_t(t)];
      edit.SetTriangle(t, tri.x, tri.y, tri.z);
    }
    node->RefreshMesh();
    node->CommitEdit();
    node->SetFlag(NODE_SELECTED, true);
    return node;
  }

  // One editor frame at the mouse position; pressed states last one frame.
  void Frame(MockupMesh* node, int2 at) {
    mouse.position = at;
    node->Update(0.0f, UPDATE_EDITOR);
    keyboard.pressed.clear();
    for (bool& p : mouse.pressed) p = false;
  }
  void Click(MockupMesh* node, int2 at) {
    mouse.pressed[0] = mouse.down[0] = true;
    Frame(node, at);
    mouse.down[0] = false;
  }
  // Holds key over the selection's centre at from, drags the left button to
  // to and releases it there.
  void KeyDrag(MockupMesh* node, int key, int2 from, int2 to) {
    keyboard.down.insert(key);
    Frame(node, from);  // the centre marker shows and is hovered
    mouse.pressed[0] = mouse.down[0] = true;
    Frame(node, from);  // the drag begins
    Frame(node, to);
    keyboard.down.erase(key);
    mouse.down[0] = false;
    Frame(node, to);  // released: welded and ended
  }
  static bool Near(const float3& a, const float3& b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
  }

  ScriptedKeyboard keyboard;
  ScriptedMouse mouse;
  Camera* camera = nullptr;
  std::vector<MockupMesh*> nodes;
};

// Vertex 1 of the cube at depth 5 lands on pixel (240, 200 + 200 * -y / 5).
TEST_F(MockupViewTest, AVertexIsHoveredOnlyWithinThePickRadius) {
  struct Case {
    float nodeY;
    bool hovered;
  };
  for (const Case& c : {Case{0.0f, false}, Case{-0.0025f, true}}) {  // 5.0 and 4.9 pixels away
    MockupMesh* node = Cube({0, c.nodeY, 5});
    node->SetSelectionMode(MOCKUP_SELECT_VERTEX);
    Frame(node, {240, 205});
    const MockupHoverState& hover = GetMockupHoverState();
    EXPECT_EQ(hover.kind == MOCKUP_HOVER_VERTEX && hover.index == 1, c.hovered) << c.nodeY;
    node->SetFlag(NODE_SELECTED, false);
  }
}

TEST_F(MockupViewTest, AVertexBehindTheMeshIsNeitherVisibleNorPicked) {
  MockupMesh* node = Cube();
  node->SetSelectionMode(MOCKUP_SELECT_VERTEX);
  Frame(node, {233, 167});  // over vertex 7, (1, 1, 1), behind the front face
  const MockupHoverState& hover = GetMockupHoverState();
  ASSERT_EQ(hover.visible.size(), 8u);
  EXPECT_FALSE(hover.visible[7]);
  EXPECT_TRUE(hover.visible[0] && hover.visible[1] && hover.visible[3]);
  EXPECT_EQ(hover.kind, MOCKUP_HOVER_NONE);
}

TEST_F(MockupViewTest, ClicksSelectVerticesEdgesTrianglesAndFaces) {
  MockupMesh* node = Cube();
  Click(node, {240, 200});  // vertex 1
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{1}));
  keyboard.ctrl = true;
  Click(node, {200, 160});  // vertex 2, added with Ctrl
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{1, 2}));
  keyboard.ctrl = false;
  Click(node, {220, 201});  // the front bottom edge 0-1
  EXPECT_EQ(node->GetSelection().size(), 2u);
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_EDGE);
  node->SetSelectionMode(MOCKUP_SELECT_TRIANGLE);
  Click(node, {230, 190});
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_TRIANGLE);
  EXPECT_EQ(node->GetSelection().size(), 3u);
  node->SetSelectionMode(MOCKUP_SELECT_FACE);
  Click(node, {230, 190});
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_FACE);
  EXPECT_EQ(node->GetSelection().size(), 4u);  // the whole front square
  Click(node, {20, 20});                        // nothing there: the selection goes
  EXPECT_TRUE(node->GetSelection().empty());
}

TEST_F(MockupViewTest, HoldingMWithNothingSelectedShowsNoCentreAndStartsNoMove) {
  MockupMesh* node = Cube();
  keyboard.down.insert(KEY_M);
  Frame(node, {240, 200});
  EXPECT_FALSE(GetMockupHoverState().transformKey);
  mouse.pressed[0] = mouse.down[0] = true;
  Frame(node, {240, 200});
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_FALSE(mouse.IsButtonCaptured(0));
}

TEST_F(MockupViewTest, AMoveOntoAnotherVertexWeldsThemOnRelease) {
  MockupMesh* node = Cube();
  Click(node, {240, 200});  // vertex 1
  KeyDrag(node, KEY_M, {240, 200}, {200, 200});  // 40 pixels left: 1 metre along -x
  EXPECT_TRUE(log.Contains("1 vertices welded"));
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 7);
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_EQ(GetMockupEditState().selectionState, MOCKUP_DRAG_PLANE);
  EXPECT_FALSE(mouse.IsButtonCaptured(0));
  EXPECT_EQ(node->GetSelection().size(), 1u);
}

TEST_F(MockupViewTest, TheSnapGridRoundsEveryMoveDistance) {
  struct Case {
    float grid;
    int pixels;
    float expected;
  };
  for (const Case& c : {Case{0.0f, 7, 0.175f}, Case{0.1f, 7, 0.2f}, Case{0.1f, -3, -0.1f}, Case{0.0f, -3, -0.075f}}) {
    MockupMesh* node = Cube();
    MockupMesh::snapGrid = c.grid;
    Click(node, {240, 200});
    KeyDrag(node, KEY_M, {240, 200}, {240 + c.pixels, 200});
    EXPECT_TRUE(Near(node->GetEditMesh()->GetVertexPoint(1), float3(1.0f + c.expected, 0, 0)))
        << c.grid << " " << c.pixels << ": " << node->GetEditMesh()->GetVertexPoint(1).x;
    // A vertical drag moves along the local y axis, up for a drag upwards.
    node->SetFlag(NODE_SELECTED, false);
  }
  MockupMesh* node = Cube();
  Click(node, {240, 200});
  KeyDrag(node, KEY_M, {240, 200}, {241, 192});  // 8 pixels up: 0.2 metres
  EXPECT_TRUE(Near(node->GetEditMesh()->GetVertexPoint(1), float3(1, 0.2f, 0)));
}

TEST_F(MockupViewTest, AScaleDragPastTheCentreStopsAtTheSmallestFactor) {
  MockupMesh* node = Cube();
  MockupMesh::snapGrid = 0.0f;
  MockupMesh::weldDistance = 0.001f;  // keeps the scaled vertex apart from vertex 0
  Click(node, {240, 200});
  KeyDrag(node, KEY_S, {240, 200}, {240, 500});  // factor 1 - 3 = -2 without the floor
  EXPECT_TRUE(Near(node->GetEditMesh()->GetVertexPoint(1), float3(0.01f, 0, 0)));
  EXPECT_TRUE(Near(MockupMesh::vertexPos, float3(0.01f, 0.01f, 0.01f)));
}

TEST_F(MockupViewTest, CtrlASelectsEverythingAndAWithTwoSelectedSplitsTheirEdge) {
  MockupMesh* node = Cube();
  keyboard.ctrl = true;
  keyboard.pressed.insert(KEY_A);
  Frame(node, {0, 0});
  EXPECT_EQ(node->GetSelection(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(GetMockupEditState().selectionState, 1);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 8);  // Ctrl+A does not split
  keyboard.ctrl = false;
  ClearSelection(*node);
  SelectVertex(*node, 0);
  SelectVertex(*node, 1);
  keyboard.pressed.insert(KEY_A);
  Frame(node, {0, 0});
  ASSERT_EQ(node->GetEditMesh()->GetVertexCount(), 9);
  EXPECT_TRUE(Near(node->GetEditMesh()->GetVertexPoint(8), float3(0.5f, 0, 0)));
  EXPECT_EQ(GetMockupHoverState().visible.size(), 9u);
}

TEST_F(MockupViewTest, VisibilityIsRecomputedOnlyAfterACameraMoveOrAnEdit) {
  MockupMesh* node = Cube();
  uint64_t& tests = GetMockupHoverState().visibilityRayTests;
  Frame(node, {0, 0});
  const uint64_t first = tests;
  for (int i = 0; i < 5; ++i) Frame(node, {10 * i, 0});
  EXPECT_EQ(tests, first);  // a still camera: no ray tests at all
  camera->SetPos(float3(0.1f, 0, 0));
  Frame(node, {0, 0});
  EXPECT_EQ(tests, first + 8);  // one pass
  Frame(node, {0, 0});
  EXPECT_EQ(tests, first + 8);
  ClearSelection(*node);
  SelectVertex(*node, 7);
  ApplyVertexPos(*node, float3(1, 1, 1.5f));  // an edit
  Frame(node, {0, 0});
  EXPECT_EQ(tests, first + 16);
}

TEST_F(MockupViewTest, ADragEndsWhenItsButtonIsLostOrItsNodeStopsBeingEdited) {
  MockupMesh* node = Cube();
  Click(node, {240, 200});
  keyboard.down.insert(KEY_M);
  Frame(node, {240, 200});
  mouse.pressed[0] = mouse.down[0] = true;
  Frame(node, {240, 200});
  ASSERT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_PLANE);
  ASSERT_EQ(mouse.owner[0], "MockupMesh");
  // The window lost the button: no release is ever seen.
  mouse.down[0] = false;
  node->SetFlag(NODE_SELECTED, false);  // and the node is no longer selected either
  Frame(node, {200, 200});
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_FALSE(mouse.IsButtonCaptured(0));

  // Editing moves to another node mid-drag.
  node->SetFlag(NODE_SELECTED, true);
  Frame(node, {240, 200});
  mouse.pressed[0] = mouse.down[0] = true;
  Frame(node, {240, 200});
  ASSERT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_PLANE);
  MockupMesh* other = Cube({3, 0, 5});
  Frame(other, {0, 0});
  EXPECT_TRUE(other->IsBeingEdited());
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_FALSE(mouse.IsButtonCaptured(0));

  // The edited node is destroyed mid-drag.
  mouse.down[0] = false;
  Click(other, {0, 0});
  SelectVertex(*other, 0);
  other->SetSelectionMode(MOCKUP_SELECT_VERTEX);
  const int2 centre{200 + 120, 200};  // vertex 0 of the cube at x 3
  Frame(other, centre);
  mouse.pressed[0] = mouse.down[0] = true;
  Frame(other, centre);
  ASSERT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_PLANE);
  nodes.pop_back();
  other->Destroy();
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_FALSE(mouse.IsButtonCaptured(0));
}

TEST_F(MockupViewTest, MovePlaneAxesAreTheCamerasLargestLocalComponents) {
  struct Case {
    float3 right, up, horizontal, vertical;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0.2f, -0.9f, 0.1f}, {0.1f, -0.95f, 0.3f}, {0, -1, 0}, {0, 0, 1}},  // up may not repeat right's axis
      {{0.6f, 0, -0.6f}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},                 // a tie takes the first axis
  };
  for (const Case& c : cases) {
    float3 h, v;
    MockupPlaneAxes(c.right, c.up, h, v);
    EXPECT_TRUE(Near(h, c.horizontal) && Near(v, c.vertical));
  }
}

TEST_F(MockupViewTest, AScriptedEditingRunEndsInAPinnedMeshAndGivesCollisionChildren) {
  MockupMesh* node = Cube();
  node->SetSelectionMode(MOCKUP_SELECT_FACE);
  Click(node, {230, 190});  // the front face, z = 0 in the node
  ASSERT_EQ(node->GetSelection().size(), 4u);
  node->SetSelectionMode(MOCKUP_SELECT_MULTI);
  // Extrude: the front face comes 0.5 towards the camera (its normal is -z).
  Frame(node, {0, 0});
  keyboard.down.insert(KEY_E);
  Frame(node, {220, 180});  // the centre marker at the face's middle
  ASSERT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_CENTRE);
  mouse.pressed[0] = mouse.down[0] = true;
  Frame(node, {220, 180});
  ASSERT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_AXIS);
  Frame(node, {240, 180});  // 20 pixels: 0.5 metres
  keyboard.down.erase(KEY_E);
  mouse.down[0] = false;
  Frame(node, {240, 180});
  EXPECT_EQ(GetMockupEditState().dragMode, MOCKUP_DRAG_NONE);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 12);
  EXPECT_EQ(node->GetUndoCount(), 1);
  for (int v : node->GetSelection()) EXPECT_NEAR(node->GetEditMesh()->GetVertexPoint(v).z, -0.5f, 1e-4f);
  // Move the new face 0.3 up on the grid (12 pixels at the face's depth 5).
  const std::vector<int> face = node->GetSelection();
  float3 centre;
  ASSERT_TRUE(SelectionCentroid(*node, centre));
  const float2 at = camera->Project(camera->WorldToLocal(node->LocalToWorld(centre)));
  const int2 start{int(std::lround(at.x)), int(std::lround(at.y))};
  KeyDrag(node, KEY_M, start, {start.x, start.y - 12});
  EXPECT_EQ(node->GetUndoCount(), 2);
  const Mesh& edit = *node->GetEditMesh();
  std::vector<float3> points;
  for (int v = 0; v < edit.GetVertexCount(); ++v) points.push_back(edit.GetVertexPoint(v));
  const std::vector<float3> pinned = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                      {0, 1, 1}, {1, 1, 1}, {0, 0.3f, -0.5f}, {1, 0.3f, -0.5f},
                                      {1, 1.3f, -0.5f}, {0, 1.3f, -0.5f}};
  for (const float3& p : pinned) {
    bool found = false;
    for (const float3& q : points) found = found || Near(p, q);
    EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
  }
  // Undo back through both steps to the cube.
  node->SetUndoCount(1);
  node->SetUndoCount(0);
  EXPECT_EQ(node->GetEditMesh()->GetVertexCount(), 8);
  // O: convex pieces of the saved mesh; H: one hull.
  ASSERT_TRUE(node->SaveMeshFile(temp.Path("mock.mesh").c_str()));
  auto volumes = [node] {
    int count = 0;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
      count += dynamic_cast<CollisionMesh*>(child) != nullptr;
    return count;
  };
  keyboard.pressed.insert(KEY_O);
  Frame(node, {0, 0});
  EXPECT_GE(volumes(), 1);
  keyboard.pressed.insert(KEY_H);
  Frame(node, {0, 0});
  EXPECT_EQ(volumes(), 1);
}

TEST_F(MockupViewTest, AHoveredElementAnswersTheLineTestFirst) {
  MockupMesh* node = Cube();
  RayQuery query;
  query.flags = COLINFO_GEOMETRY;
  auto test = [&] {
    query.candidate.distance = -1.0f;
    return node->LineIntersect(float3(5, 5, 0), float3(0, 0, 1), query);  // a ray that misses the cube
  };
  struct Case {
    int2 mouse;
    int key;
    float distance;  // < 0: no hit
  };
  SelectVertex(*node, 0);
  for (const Case& c : {Case{{20, 20}, 0, -1.0f}, Case{{240, 200}, 0, 0.0002f}, Case{{200, 200}, KEY_M, 0.00001f},
                        Case{{220, 201}, 0, -2.0f}}) {
    if (c.key) keyboard.down.insert(c.key);
    Frame(node, c.mouse);
    keyboard.down.clear();
    if (c.distance == -1.0f) {
      EXPECT_FALSE(test());
    } else if (c.distance == -2.0f) {  // an edge: the camera's distance to the hover point
      ASSERT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_EDGE);
      ASSERT_TRUE(test());
      EXPECT_NEAR(query.candidate.distance, GetMockupHoverState().point.Length(), 1e-5f);
    } else {
      ASSERT_TRUE(test());
      EXPECT_EQ(query.candidate.distance, c.distance);
    }
  }
  query.flags = 0;  // not a geometry test: nothing, hovered or not
  EXPECT_FALSE(test());
}

// The colours of the vertices the last flush of the batch drew, and its draws.
struct Drawn {
  std::set<uint32_t> colours;
  std::vector<std::string> draws;
};

class MockupOverlayTest : public MockupViewTest {
 protected:
  void SetUp() override {
    MockupViewTest::SetUp();
    InstallDeviceObjectKinds();
    ASSERT_TRUE(InitDebugDraw());
  }
  void TearDown() override {
    CurrentRenderPass().currentList = -1;
    ReleaseDebugDraw();
    MockupViewTest::TearDown();
  }
  // Renders the node in the list; the colours come from the batch's first vertices.
  Drawn RenderIn(MockupMesh* node, int list, DebugBatch* batch, int* result = nullptr) {
    CurrentRenderPass().currentList = list;
    const size_t mark = Mark();
    const int next = node->Render();
    if (result) *result = next;
    Drawn drawn;
    for (const std::string& line : LinesSince(mark))
      if (line.rfind("DrawIndexedPrimitive(", 0) == 0) drawn.draws.push_back(line);
    // "DrawIndexedPrimitive(kind, base, first, vertices, start, primitives)"
    int drawnVertices = 0;
    if (!drawn.draws.empty()) std::sscanf(drawn.draws.back().c_str(), "%*[^,], %*d, %*d, %d", &drawnVertices);
    for (int i = 0; i < drawnVertices; ++i) drawn.colours.insert(batch->GetVertexBuffer()->GetColor(i, 0));
    return drawn;
  }
};

TEST_F(MockupOverlayTest, MarkersTakeTheirStateColoursAndTheCentreACross) {
  MockupMesh* node = Cube();
  SelectVertex(*node, 1);
  Frame(node, {240, 160});  // over vertex 3
  int visible = 0;
  for (bool b : GetMockupHoverState().visible) visible += b;
  Drawn drawn = RenderIn(node, 17, GetDebugLineBatch2D());
  EXPECT_EQ(drawn.colours, (std::set<uint32_t>{kMockupMarkerPlain, kMockupMarkerSelected, kMockupMarkerHovered}));
  ASSERT_EQ(drawn.draws.size(), 1u);
  EXPECT_NE(drawn.draws[0].find("LineList"), std::string::npos);
  EXPECT_NE(drawn.draws[0].find(", " + std::to_string(visible * 4) + ")"), std::string::npos) << drawn.draws[0];

  Frame(node, {240, 200});  // over the selected vertex 1
  drawn = RenderIn(node, 17, GetDebugLineBatch2D());
  EXPECT_EQ(drawn.colours, (std::set<uint32_t>{kMockupMarkerPlain, kMockupMarkerSelectedHovered}));

  keyboard.down.insert(KEY_M);  // the centre marker, hovered, with its cross
  Frame(node, {240, 200});
  ASSERT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_CENTRE);
  drawn = RenderIn(node, 17, GetDebugLineBatch2D());
  EXPECT_EQ(drawn.colours, (std::set<uint32_t>{kMockupMarkerPlain, kMockupMarkerSelected, kMockupMarkerHovered}));
  ASSERT_EQ(drawn.draws.size(), 1u);
  EXPECT_NE(drawn.draws[0].find(", " + std::to_string(visible * 4 + 6) + ")"), std::string::npos) << drawn.draws[0];
}

TEST_F(MockupOverlayTest, TheHoveredEdgeTriangleAndFaceAreDrawnOverTheModel) {
  MockupMesh* node = Cube();
  Frame(node, {220, 201});  // the front bottom edge
  ASSERT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_EDGE);
  int next = 0;
  Drawn drawn = RenderIn(node, 3, GetDebugLineBatch(), &next);
  EXPECT_EQ(next, 17);  // the markers follow in the overlay list
  const MeshEdge& edge = node->GetEditEdges().GetEdge(GetMockupHoverState().index);
  EXPECT_EQ(drawn.colours,
            (std::set<uint32_t>{(edge.flags & EDGE_CONVEX) ? kMockupEdgeConvex : kMockupEdgePlain}));
  // Depth-biased: a line level with the faces it borders is otherwise lost to them.
  EXPECT_TRUE(GetDebugLineBatch()->GetMesh()->TestRenderFlags(MESH_FLAG_ZBIAS));
  node->SetSelectionMode(MOCKUP_SELECT_TRIANGLE);
  Frame(node, {230, 190});
  drawn = RenderIn(node, 3, GetDebugTriangleBatch());
  EXPECT_EQ(drawn.colours, (std::set<uint32_t>{kMockupTrianglePlain}));
  node->GetEditMesh()->SetTriangleFlag(GetMockupHoverState().index, 1);
  drawn = RenderIn(node, 3, GetDebugTriangleBatch());
  EXPECT_EQ(drawn.colours, (std::set<uint32_t>{kMockupTriangleFlagged}));
  node->GetEditMesh()->SetTriangleFlag(GetMockupHoverState().index, 0);
  node->SetSelectionMode(MOCKUP_SELECT_FACE);
  Frame(node, {230, 190});
  ASSERT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_FACE);
  drawn = RenderIn(node, 3, GetDebugTriangleBatch());
  ASSERT_EQ(drawn.draws.size(), 1u);
  EXPECT_NE(drawn.draws[0].find(", 2)"), std::string::npos) << drawn.draws[0];
  // Not selected: the model alone, nothing in the overlay.
  node->SetFlag(NODE_SELECTED, false);
  drawn = RenderIn(node, 3, GetDebugTriangleBatch(), &next);
  EXPECT_EQ(next, 0);
  EXPECT_TRUE(drawn.draws.empty());
}

}  // namespace
