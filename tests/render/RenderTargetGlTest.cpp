// A render target's pass on the OpenGL backend, headless on Mesa's software
// renderer: a camera, a light manager choosing an omni and a directional light,
// exponential fog, a lit box in the SOLID list and two overlapping transparent
// quads in the NONSOLID list (given far one last, so the depth sort must turn
// them round), all drawn by a small render object that hands its device mesh to
// SubmitMesh. Compared with a golden 64 x 64 PNG (see GoldenImage.h). Fails,
// never skips, without a context.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "device/GoldenImage.h"
#include "device/UnitBox.h"
#include "platform/gfx/GfxSystem.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/LightManager.h"
#include "render/RenderObject.h"
#include "render/RenderSubsystem.h"
#include "render/RenderTarget.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"
#include "scene/SceneGlobals.h"

using namespace platform;

namespace {

constexpr int kTargetSize = 64;

// A render object drawing one device mesh of its own.
class MeshObject : public RenderObject {
 public:
  int Render() override {
    SubmitMesh(mesh.get());
    return 0;
  }
  void UpdateRenderState() override {
    PrepareDeviceMesh(mesh.get(), vertices.get(), indices.get(), nullptr, 0xFFFFFFFF);
  }

  std::unique_ptr<DeviceMesh> mesh;
  std::unique_ptr<DeviceVertexBuffer> vertices;
  std::unique_ptr<DeviceIndexBuffer> indices;
};

class RenderTargetGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderSubsystem();
    ResetGlobalState();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kTargetSize, kTargetSize)) << device->GetLastError();
    InstallDeviceObjectKinds();
    RegisterRenderTargetClass();
    RegisterOmniLightClass();
    RegisterDirectionalLightClass();
    RegisterLightManagerClass();
    root = new Node;
    SceneRoot = root;
  }
  void TearDown() override {
    if (root) root->Destroy();
    ResetGlobalState();
    device.reset();
    ResetGlobalState();
    SelectGfxBackend(previousBackend_);
  }

  MeshObject* NewObject(uint32 type, float3 pos) {
    auto* object = new MeshObject;
    object->mesh.reset(device->CreateMesh());
    object->vertices.reset(device->CreateVertexBuffer());
    object->indices.reset(device->CreateIndexBuffer());
    object->SetRenderType(type);
    object->SetPos(pos);
    object->AttachAsLastChild(root);
    return object;
  }
  // A unit box with a normal and a white diffuse colour per face.
  MeshObject* Box(float3 pos) {
    MeshObject* box = NewObject(RT_SOLID, pos);
    EXPECT_TRUE(FillUnitBox(*box->vertices, *box->indices, false));
    return box;
  }
  // A transparent square of side 2 * half facing the camera, one colour.
  MeshObject* Quad(float3 pos, float half, uint32_t rgb) {
    MeshObject* quad = NewObject(RT_NONSOLID, pos);
    DeviceVertexBuffer& vertices = *quad->vertices;
    EXPECT_TRUE(vertices.Create(4, VERTEX_POS | VERTEX_DIFFUSE, 0));
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int k = 0; k < 4; ++k) {
      vertices.SetPosition(k, corners[k][0], corners[k][1], 0.0f);
      vertices.SetDiffuse(k, 0, 0xFF000000 | rgb);
    }
    vertices.SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
    EXPECT_TRUE(quad->indices->Create(6, INDEX_TRIANGLE_LIST));
    // Corners go counter-clockwise on screen, so clockwise culling keeps them.
    EXPECT_TRUE(quad->indices->FillQuads(0, 1, 0, true));
    quad->SetColor(rgb);
    quad->SetOpacity(0.6f);
    quad->SetRenderFlags(RENDER_GEOMETRY | RENDER_ZTEST | RENDER_FOG);
    return quad;
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(RenderTargetGlTest, LitFoggySceneWithSortedGlassMatchesItsGoldenImage) {
  auto* manager = static_cast<LightManager*>(LightManager::ClassRecord->CreateInstance());
  manager->AttachAsLastChild(root);
  auto* omni = static_cast<OmniLight*>(OmniLight::ClassRecord->CreateInstance());
  omni->AttachAsLastChild(root);
  omni->SetPos({1.2f, 1.0f, -1.0f});
  omni->SetColor(0xFFFF9040);
  omni->SetBrightness(1.2f);
  auto* sun = static_cast<DirectionalLight*>(DirectionalLight::ClassRecord->CreateInstance());
  sun->AttachAsLastChild(root);
  quaternion down;
  down.FromAxisAngle(0.9f, float3(1, 0, 0));
  quaternion across;
  across.FromAxisAngle(-0.6f, float3(0, 1, 0));
  sun->SetOrient(down * across);
  sun->SetColor(0xFF80A0FF);

  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->AttachAsLastChild(root);
  camera->SetPos({0, 0, -2.4f});
  camera->SetFov(60.0f);
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(RENDERTARGET_CULLING | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER |
                     RENDERTARGET_CLEAR_STENCILBUFFER);
  target->SetBackgroundColor(0xFF182028);
  target->SetFogColor(0xFF506070);
  target->SetFogDensity(0.15f);

  MeshObject* box = Box({0.35f, -0.05f, 0.4f});
  quaternion turn;
  turn.FromAxisAngle(0.7f, float3(0, 1, 0));
  quaternion tilt;
  tilt.FromAxisAngle(0.4f, float3(1, 0, 0));
  box->SetOrient(turn * tilt);
  // The near quad first: the sort has to draw the far one before it.
  Quad({-0.3f, 0.15f, -0.6f}, 0.45f, 0xE02020);
  Quad({-0.7f, -0.2f, -0.3f}, 0.45f, 0x2050E0);

  ASSERT_TRUE(device->BeginScene());
  manager->Update(0.0f, UPDATE_EDITOR);
  target->RenderPass();
  device->EndScene();
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 3);
  ExpectGoldenImage(ReadBackBuffer(*device, kTargetSize), kTargetSize, "render_target_scene");
}

}  // namespace
