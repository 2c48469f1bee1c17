// The mock-up editing overlay on the OpenGL backend (Mesa's software
// renderer): a cube being edited with selected, hovered and plain vertex
// markers, its hovered edge drawn over the model as a line, then its hovered
// face as a fan.
#include <gtest/gtest.h>

#include <set>

#include "core/math/Quaternion.h"
#include "devices/NullInputDevices.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupView.h"
#include "render/Camera.h"
#include "render/GlSceneFixture.h"
#include "render/Mesh.h"
#include "render/RenderTarget.h"
#include "render/device/GoldenImage.h"
#include "scene/RenderServices.h"

namespace {

class PointingMouse : public NullMouse {
 public:
  int2 GetPosition() override { return position; }
  int2 position;
};

class MockupViewGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterMockupMeshClass();
    ResetMockupEditState();
    ResetMockupHoverState();
  }
  void TearDown() override {
    CurrentCamera = nullptr;
    ResetMockupEditState();
    ResetMockupHoverState();
    GlSceneTest::TearDown();
  }

  // A unit cube centred on the origin, turned so that three faces show.
  MockupMesh* Cube() {
    auto* node = static_cast<MockupMesh*>(MockupMesh::ClassRecord->CreateInstance());
    node->AttachAsLastChild(root);
    node->CreateRect();
    node->BeginEditing();
    Mesh& edit = *node->GetEditMesh();
    const float3 points[8] = {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f},
                              {-.5f, -.5f, .5f},  {.5f, -.5f, .5f},  {-.5f, .5f, .5f},  {.5f, .5f, .5f}};
    const int3 triangles[12] = {{0, 6, 4}, {0, 2, 6}, {1, 7, 3}, {1, 5, 7}, {0, 5, 1}, {0, 4, 5},
                                {2, 7, 6}, {2, 3, 7}, {0, 3, 2}, {0, 1, 3}, {4, 7, 5}, {4, 6, 7}};
    EXPECT_TRUE(edit.Init(8, 12, VERTEX_POS | VERTEX_NORMAL));
    for (int i = 0; i < 8; ++i) edit.SetVertexPoint(i, points[i]);
    for (int t = 0; t < 12; ++t) edit.SetTriangle(t, triangles[t].x, triangles[t].y, triangles[t].z);
    node->RefreshMesh();
    node->CommitEdit();
    node->SetOrient(QuaternionFromEuler(-0.45f, 0.6f, 0.0f));
    node->SetFlag(NODE_SELECTED, true);
    return node;
  }
  // One editor frame with the mouse over the world point (nudged by offset),
  // then the frame drawn and compared.
  void FrameOver(MockupMesh* node, RenderTarget* target, const float3& local, float2 offset, const char* golden) {
    Camera* camera = nullptr;
    for (Node* child = root->GetFirstChild(); child && !camera; child = child->GetNextSibling())
      camera = dynamic_cast<Camera*>(child);
    ASSERT_NE(camera, nullptr);
    CurrentCamera = camera;
    const float2 at = camera->Project(camera->WorldToLocal(node->LocalToWorld(local)));
    mouse.position = int2(int(at.x + offset.x), int(at.y + offset.y));
    node->Update(0.0f, UPDATE_EDITOR);
    ASSERT_TRUE(device->BeginScene());
    target->RenderPass();
    device->EndScene();
    ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, golden);
  }

  NullKeyboard keyboard;
  PointingMouse mouse;
};

TEST_F(MockupViewGlTest, MarkersInTheirColoursTheHoveredEdgeAndFace) {
  MockupMesh* node = Cube();
  RenderTarget* target = AddTarget();
  SelectVertex(*node, 0);
  // Over vertex 1 (hovered); 0 selected; the rest plain.
  FrameOver(node, target, {.5f, -.5f, -.5f}, {0, 0}, "mockup_markers");
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_VERTEX);
  // Over the middle of the front face's bottom edge (edges only): the line.
  node->SetSelectionMode(MOCKUP_SELECT_EDGE);
  FrameOver(node, target, {0, -.5f, -.5f}, {0, 0}, "mockup_edge");
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_EDGE);
  // Over the middle of the front face (faces only: its diagonal is an edge too): the fan.
  node->SetSelectionMode(MOCKUP_SELECT_FACE);
  FrameOver(node, target, {0, 0, -.5f}, {0, 0}, "mockup_face");
  EXPECT_EQ(GetMockupHoverState().kind, MOCKUP_HOVER_FACE);
}

}  // namespace
