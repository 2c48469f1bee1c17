// Models on the OpenGL backend, headless on Mesa's software renderer, against
// golden 128 x 128 PNGs (see device/GoldenImage.h): textured models, one with its
// wireframe overlay and one with a hidden sub-mesh; and 200 models drawn once
// through static batches and once one by one, which must give the one same
// picture. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "ModelFixture.h"
#include "device/GoldenImage.h"
#include "platform/gfx/GfxSystem.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/RenderBatch.h"
#include "render/RenderTarget.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourceRef.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/Texture.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {

constexpr int kSize = 128;

class ModelGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterResourcesSubsystem();
    RegisterSceneSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) << device->GetLastError();
    InstallDeviceObjectKinds();
    RegisterRenderTargetClass();
    fileSystem = StartModelClasses(temp);
    root = new Node;
    SceneRoot = root;
  }
  void TearDown() override {
    if (root) root->Destroy();
    StopModelClasses();
    ResetGlobalState();
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previousBackend_);
    delete fileSystem;
  }

  // An 8 x 8 checker of two colours (0xRRGGBB) in squares of two texels.
  void WriteChecker(const std::string& name, uint32_t a, uint32_t b) {
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t c = ((x / 2 + y / 2) & 1) ? a : b;
        rgb.insert(rgb.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c)});
      }
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode24(&out, &size, rgb.data(), 8, 8), 0u);
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }

  Model* AddModel(const char* mesh, float3 pos, float angle) {
    auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
    model->SetMesh(mesh);
    model->SetPos(pos);
    quaternion turn, tilt;
    turn.FromAxisAngle(angle, float3(0, 1, 0));
    tilt.FromAxisAngle(0.45f, float3(1, 0, 0));
    model->SetOrient(turn * tilt);
    // Unlit, so that the picture depends on nothing but the textures and colours.
    model->SetRenderFlagBits(RENDER_LIGHTING | RENDER_FOG, false);
    model->AttachAsLastChild(root);
    return model;
  }

  RenderTarget* AddTarget(float3 cameraPos, uint32 flags) {
    auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->AttachAsLastChild(root);
    camera->SetPos(cameraPos);
    camera->SetFov(60.0f);
    auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
    target->AttachAsLastChild(root);
    target->SetCurrentCamera(camera->GetId());
    target->SetRtFlags(flags | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
    target->SetBackgroundColor(0xFF182028);
    return target;
  }

  std::vector<uint32_t> Frame(RenderTarget* target) {
    EXPECT_TRUE(device->BeginScene());
    target->RenderPass();
    device->EndScene();
    return ReadBackBuffer(*device, kSize);
  }

  LogRecorder log;
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(ModelGlTest, TexturedModelsWithAWireframeAndAHiddenSubmeshMatchTheirGoldenImage) {
  WriteBoxMesh(temp, "box.mesh", 1.0f, true);
  WriteChecker("checker.png", 0xE0C040, 0xA02020);
  WriteChecker("tiles.png", 0x40A0E0, 0xF0F0F0);
  RenderTarget* target = AddTarget({0, 0, -3.0f}, RENDERTARGET_CULLING);
  Model* wired = AddModel("box.mesh", {-0.65f, 0.3f, 0}, 0.6f);
  wired->SetTexture("checker.png");
  wired->SetRenderFlagBits(RENDER_WIREFRAME, true);
  Model* open = AddModel("box.mesh", {0.7f, -0.35f, 0.3f}, -0.8f);
  open->SetTexture("tiles.png");
  // The near face (0) hidden: the inner walls are back faces, so the background shows through.
  open->SetSubmeshFlags(~1);
  open->SetColor(0xFFFFD0A0);
  std::vector<uint32_t> pixels = Frame(target);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 3);
  ExpectGoldenImage(pixels, kSize, "model_scene");
}

TEST_F(ModelGlTest, TwoHundredModelsLookTheSameBatchedAndOneByOne) {
  WriteBoxMesh(temp, "cube.mesh", 0.1f, true);
  WriteChecker("checker.png", 0xE0C040, 0xA02020);
  const uint32 colours[4] = {0xFFFFFFFF, 0xFF80FF80, 0xFFFF8080, 0xFF8080FF};
  for (int i = 0; i < 200; ++i) {
    Model* model = AddModel("cube.mesh", {-1.425f + 0.15f * float(i % 20), -0.675f + 0.15f * float(i / 20), 0.05f * float(i % 3)},
                            0.3f * float(i % 7));
    model->SetColor(colours[(i % 20 + i / 20) % 4]);
    if (i % 5 == 0) model->SetTexture("checker.png");
  }
  RenderTarget* batched = AddTarget({0, 0, -2.6f}, RENDERTARGET_CULLING | RENDERTARGET_BATCHING);
  std::vector<uint32_t> first = Frame(batched);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 8);  // four colours, with and without the texture
  EXPECT_EQ(device->GetStatistics()->numDynamicBatchesRendered, 8);
  ExpectGoldenImage(first, kSize, "model_grid");

  batched->SetRtFlags(RENDERTARGET_CULLING | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
  std::vector<uint32_t> second = Frame(batched);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 200);
  ExpectGoldenImage(second, kSize, "model_grid");
  ASSERT_EQ(first.size(), second.size());
  int differing = 0;
  for (size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i];
  // Batches transform the vertices on the processor, one by one the device does:
  // at most an edge pixel or two may round the other way.
  EXPECT_LE(differing, 8);
}

}  // namespace
