// The camera's editor gizmo: a wire pyramid of its view, drawn while the node
// is selected or has RENDER_GIZMO. The three device objects are shared by all
// cameras and made at the first draw, so that registering the class needs no
// render device (tools and tests have none); the class's clean-up deletes them.
#include <cmath>
#include <numbers>

#include "render/Camera.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"

namespace {

DeviceVertexBuffer* g_gizmoVertices = nullptr;
DeviceIndexBuffer* g_gizmoIndices = nullptr;
DeviceMesh* g_gizmoMesh = nullptr;

constexpr uint32 kGizmoVertexUsage = 0x10000;
constexpr uint32 kGizmoRenderFlags = 0x809;  // draw, zwrite, ztest

// A unit pyramid: the near square at depth 1 and a square five times as large.
constexpr float kCorners[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                  {-5, -5, 5}, {5, -5, 5}, {5, 5, 5}, {-5, 5, 5}};
constexpr uint32 kLines[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

bool MakeGizmoObjects(RenderDevice* device, uint32 colour) {
  g_gizmoVertices = device->CreateVertexBuffer();
  g_gizmoIndices = device->CreateIndexBuffer();
  g_gizmoMesh = device->CreateMesh();
  if (!g_gizmoVertices || !g_gizmoIndices || !g_gizmoMesh ||
      !g_gizmoVertices->Create(8, VERTEX_POS | VERTEX_DIFFUSE, kGizmoVertexUsage) ||
      !g_gizmoIndices->Create(24, INDEX_LINE_LIST)) {
    DeleteCameraGizmo();
    return false;
  }
  for (int i = 0; i < 8; ++i) {
    g_gizmoVertices->SetPosition(i, kCorners[i][0], kCorners[i][1], kCorners[i][2]);
    g_gizmoVertices->SetDiffuse(i, 0, colour | 0xFF000000);
  }
  for (int i = 0; i < 12; ++i) g_gizmoIndices->SetLine(i, kLines[i][0], kLines[i][1]);
  return true;
}

}  // namespace

void DeleteCameraGizmo() {
  delete g_gizmoMesh;
  delete g_gizmoIndices;
  delete g_gizmoVertices;
  g_gizmoMesh = nullptr;
  g_gizmoIndices = nullptr;
  g_gizmoVertices = nullptr;
}

int Camera::Render() {
  if (!(renderflags & RENDER_GIZMO) && !HasFlag(NODE_SELECTED)) return 0;
  RenderDevice* device = GetRenderDevice();
  if (!device) return 0;
  if (!g_gizmoMesh && !MakeGizmoObjects(device, color)) return 0;

  int2 viewport = device->GetViewportSize();
  float halfWidth = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f) * nearclip;
  Matrix4 scale;
  scale(0, 0) = halfWidth;
  scale(1, 1) = viewport.x > 0 ? halfWidth * static_cast<float>(viewport.y) / static_cast<float>(viewport.x) : halfWidth;
  scale(2, 2) = nearclip;
  g_gizmoMesh->SetWorldMatrix(scale * device->GetWorldMatrix());
  g_gizmoMesh->SetVertexBuffer(g_gizmoVertices, 0);
  g_gizmoMesh->SetIndexBuffer(g_gizmoIndices);
  g_gizmoMesh->SetRenderFlags(kGizmoRenderFlags);
  g_gizmoMesh->SetLayerCount(1);
  g_gizmoMesh->SetLayer(0, nullptr, 0);
  g_gizmoMesh->Draw();
  return 0;
}
