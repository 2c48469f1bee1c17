// DeviceMesh on the OpenGL backend, headless on Mesa's software renderer: a small
// scene drawn only through device meshes (a lit textured box, a NORMAL and an ADD
// quad, a stencil-4 mark and a stencil-3 quad that shows only inside the mark),
// compared with a golden 64 x 64 PNG, each channel within 3, a few edge pixels
// allowed to differ. A failing or missing image writes "<name>_actual.png" beside
// the golden one. The scene is drawn twice over six frames so that the second half
// replays recorded state blocks, which must give the same picture. Fails, never
// skips, without a context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UnitBox.h"
#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSystem.h"
#include "render/RenderSubsystem.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

constexpr int kMeshSize = 64;

class DeviceMeshGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderSubsystem();
    ResetGlobalState();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kMeshSize, kMeshSize)) << device->GetLastError();
    InstallDeviceObjectKinds();
  }
  void TearDown() override {
    meshes.clear();
    vertexBuffers.clear();
    indexBuffers.clear();
    textures.clear();
    device.reset();
    ResetGlobalState();
    SelectGfxBackend(previousBackend_);
  }

  DeviceMesh* NewMesh(DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices) {
    meshes.emplace_back(device->CreateMesh());
    DeviceMesh* mesh = meshes.back().get();
    mesh->SetVertexBuffer(vertices, 0);
    mesh->SetIndexBuffer(indices);
    return mesh;
  }
  DeviceIndexBuffer* Quads(int count) {
    indexBuffers.emplace_back(device->CreateIndexBuffer());
    EXPECT_TRUE(indexBuffers.back()->Create(6 * count, INDEX_TRIANGLE_LIST));
    // Corners go counter-clockwise on screen, so clockwise culling keeps them.
    EXPECT_TRUE(indexBuffers.back()->FillQuads(0, count, 0, true));
    return indexBuffers.back().get();
  }
  // A quad at depth z from (x0, y0) to (x1, y1), one colour.
  DeviceMesh* Quad(float x0, float y0, float x1, float y1, float z, uint32_t argb) {
    vertexBuffers.emplace_back(device->CreateVertexBuffer());
    DeviceVertexBuffer* vertices = vertexBuffers.back().get();
    EXPECT_TRUE(vertices->Create(4, VERTEX_POS | VERTEX_DIFFUSE, 0));
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
      vertices->SetPosition(k, corners[k][0], corners[k][1], z);
      vertices->SetDiffuse(k, 0, argb);
    }
    vertices->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
    DeviceMesh* mesh = NewMesh(vertices, Quads(1));
    mesh->SetRenderFlags(MESH_FLAG_BLEND | MESH_FLAG_ZWRITE | MESH_FLAG_ZTEST);
    mesh->SetLayerCount(1);
    return mesh;
  }
  // A unit box with a normal, a white diffuse colour and texture coordinates per face.
  DeviceMesh* Box() {
    vertexBuffers.emplace_back(device->CreateVertexBuffer());
    indexBuffers.emplace_back(device->CreateIndexBuffer());
    EXPECT_TRUE(FillUnitBox(*vertexBuffers.back(), *indexBuffers.back(), true));
    return NewMesh(vertexBuffers.back().get(), indexBuffers.back().get());
  }
  // A 4 x 4 checker of orange and pale blue.
  DeviceTexture* Checker() {
    textures.emplace_back(device->CreateTexture());
    DeviceTexture* texture = textures.back().get();
    EXPECT_TRUE(texture->Create(4, 4, 2, TEXTURE_KIND_2D, 0, 1));
    texture->Lock(TEXTURE_LOCK_WRITE, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) texture->SetPixel(x, y, (x + y) % 2 ? 0xFFF08020 : 0xFFA0C0F0);
    texture->Lock(TEXTURE_UNLOCKED, 0);
    return texture;
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  std::vector<std::unique_ptr<DeviceMesh>> meshes;
  std::vector<std::unique_ptr<DeviceVertexBuffer>> vertexBuffers;
  std::vector<std::unique_ptr<DeviceIndexBuffer>> indexBuffers;
  std::vector<std::unique_ptr<DeviceTexture>> textures;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

}  // namespace

TEST_F(DeviceMeshGlTest, SceneOfMeshesMatchesItsGoldenImage) {
  Matrix4 camera;
  camera.SetTranslation(0, 0, -3);
  device->SetCameraMatrix(camera);
  LightRecord sun;
  sun.type = LIGHT_DIRECTIONAL;
  sun.colour = 0xFFFFF0E0;
  sun.flags = LIGHT_HAS_DIFFUSE;
  sun.direction = float3(0.5f, -0.6f, 0.7f);
  device->SetLight(0, sun);
  device->EnableLight(0, true);
  LightRecord ambient;
  ambient.type = LIGHT_AMBIENT;
  ambient.colour = 0xFF303040;
  device->SetLight(1, ambient);

  DeviceMesh* box = Box();
  box->SetRenderFlags(MESH_FLAGS_AT_CONSTRUCTION | MESH_FLAG_LIGHTING);
  box->SetLayerCount(1);
  box->SetLayer(0, Checker(), 0);
  Matrix4 turn, tilt, world;
  const float c = std::cos(0.6f), s = std::sin(0.6f), ct = std::cos(0.4f), st = std::sin(0.4f);
  const float turnRows[12] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0};
  const float tiltRows[12] = {1, 0, 0, 0, 0, ct, st, 0, 0, -st, ct, 0};
  turn.FromRotation(turnRows);
  tilt.FromRotation(tiltRows);
  world = turn * tilt;
  world(3, 0) = 0.35f;
  world(3, 1) = 0.3f;
  box->SetWorldMatrix(world);

  DeviceMesh* normal = Quad(-1.3f, -1.2f, -0.1f, -0.1f, -0.2f, 0x80E02020);
  DeviceMesh* add = Quad(-0.6f, -0.7f, 0.5f, 0.2f, -0.3f, 0xFF2040C0);
  add->SetLayer(0, nullptr, 1);
  // The mark writes the stencil only; the green quad behind everything shows inside it.
  DeviceMesh* mark = Quad(0.4f, -1.2f, 1.1f, -0.5f, 0.0f, 0xFFFFFFFF);
  mark->SetStencilMode(STENCIL_WRITE);
  DeviceMesh* reveal = Quad(-1.5f, -1.5f, 1.5f, -0.2f, 1.0f, 0xFF30D040);
  reveal->SetStencilMode(STENCIL_DRAW_WHERE_SET);

  const std::vector<DeviceMesh*> scene = {box, normal, add, mark, reveal};
  std::vector<uint32_t> first;
  for (int frame = 0; frame < 9; ++frame) {
    ASSERT_TRUE(device->BeginScene());
    device->Clear(CLEAR_TARGET | CLEAR_DEPTH | CLEAR_STENCIL, 0xFF181820);
    for (DeviceMesh* mesh : scene) EXPECT_TRUE(mesh->Draw());
    device->EndScene();
    if (frame == 0) first = ReadBackBuffer(*device, kMeshSize);
    if (frame < 8) device->Present();
  }
  // By now every mesh replays a recorded block.
  for (DeviceMesh* mesh : scene) EXPECT_TRUE(mesh->HasStateBlock());
  ExpectGoldenImage(first, kMeshSize, "device_mesh_scene");
  std::vector<uint32_t> replayed = ReadBackBuffer(*device, kMeshSize);
  EXPECT_TRUE(replayed == first) << "the picture drawn from state blocks differs";
}
