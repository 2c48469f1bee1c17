// Device vertex and index buffers on the OpenGL backend, headless on Mesa's software
// renderer: a dynamic quad written through the vertex writers, its indices filled in
// a platform buffer or in system memory, reaches the pixels, and a changed colour
// reaches them in the next frame (its upload discards what the last frame drew). Fails, never skips, without a
// context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSystem.h"
#include "render/RenderSubsystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

class DeviceBufferGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderSubsystem();
    ResetGlobalState();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH, nullptr, 64, 64)) << device->GetLastError();
    InstallDeviceVertexBufferHooks();
    InstallDeviceIndexBufferHooks();
    // The diffuse colour alone, whatever the stage's texture.
    GfxDevice* gfx = device->GetGfxDevice();
    gfx->SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::SelectArg2);
    gfx->SetTextureStageState(0, GfxStageState::AlphaOp, GfxTextureOp::SelectArg2);
    gfx->SetTextureStageState(0, GfxStageState::AlphaArg2, GfxTextureArg::Diffuse);
    gfx->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  }
  void TearDown() override {
    device.reset();
    ResetGlobalState();
    SelectGfxBackend(previousBackend_);
  }

  uint32_t BackBufferPixel(uint32_t x, uint32_t y) {
    GfxDevice* gfx = device->GetGfxDevice();
    GfxSurface* back = nullptr;
    EXPECT_EQ(gfx->GetBackBuffer(0, 0, &back), GfxResult::Ok);
    if (!back) return 0;
    GfxSurface* copy = nullptr;
    gfx->CreateOffscreenPlainSurface(back->Width(), back->Height(), back->Format(), GfxPool::SystemMem, &copy);
    uint32_t pixel = 0;
    if (copy && Succeeded(gfx->GetRenderTargetData(back, copy))) {
      GfxLockedRect locked;
      if (Succeeded(copy->LockRect(&locked, nullptr, GfxLockReadOnly))) {
        std::memcpy(&pixel, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
    back->Release();
    return pixel;
  }

  // One frame drawing the quad's two triangles.
  void DrawFrame(DeviceVertexBuffer& vertices, DeviceIndexBuffer& indices) {
    ASSERT_TRUE(device->BeginScene());
    device->Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000);
    ASSERT_TRUE(vertices.Bind());
    ASSERT_TRUE(indices.SetIndices());
    EXPECT_EQ(device->GetGfxDevice()->DrawIndexedPrimitive(indices.GetPrimitiveType(), 0, 0,
                                                           static_cast<uint32_t>(vertices.GetCount()), 0,
                                                           static_cast<uint32_t>(indices.GetPrimitiveCount())),
              GfxResult::Ok);
    device->EndScene();
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(DeviceBufferGlTest, QuadWrittenThroughTheWritersReachesThePixels) {
  for (uint32_t indexStorage : {0u, uint32_t(INDEX_FLAG_SYSTEM_MEMORY)}) {
    SCOPED_TRACE(indexStorage);
    std::unique_ptr<DeviceVertexBuffer> vertices(device->CreateVertexBuffer());
    ASSERT_TRUE(vertices->Create(4, VERTEX_POSRHW | VERTEX_DIFFUSE | VERTEX_UV1,
                                 VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY));
    ASSERT_EQ(vertices->Reserve(4), 0);
    const float corners[4][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
    for (int i = 0; i < 4; ++i) {
      vertices->SetPosition(i, corners[i][0], corners[i][1], 0.5f);
      vertices->SetDiffuse(i, 0, 0xFFFF0000);
      vertices->SetUV(i, 0, 0, 0);
    }
    std::unique_ptr<DeviceIndexBuffer> indices(device->CreateIndexBuffer());
    ASSERT_TRUE(indices->Create(6, indexStorage));
    ASSERT_TRUE(indices->FillQuads(0, 1, 0, false));

    DrawFrame(*vertices, *indices);
    EXPECT_EQ(BackBufferPixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(25, 5), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(40, 40), 0xFF000000u);

    // The next frame's colour is uploaded before it is drawn.
    for (int i = 0; i < 4; ++i) vertices->SetDiffuse(i, 0, 0xFF00FF00);
    DrawFrame(*vertices, *indices);
    EXPECT_EQ(BackBufferPixel(10, 10), 0xFF00FF00u);
  }
}

TEST_F(DeviceBufferGlTest, DirectFillReachesThePixelsAndReadsBack) {
  std::unique_ptr<DeviceVertexBuffer> vertices(device->CreateVertexBuffer());
  ASSERT_TRUE(vertices->Create(4, VERTEX_POSRHW | VERTEX_DIFFUSE | VERTEX_UV1,
                               VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY));
  std::unique_ptr<DeviceIndexBuffer> indices(device->CreateIndexBuffer());
  ASSERT_TRUE(indices->Create(6, 0));
  ASSERT_TRUE(indices->FillQuads(0, 1, 0, false));
  const float corners[4][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
  for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
    SCOPED_TRACE(colour);
    ASSERT_TRUE(vertices->StartDirectFill(4));
    ASSERT_TRUE(vertices->IsFillingDirectly());
    for (int i = 0; i < 4; ++i) {
      vertices->SetPosition(i, corners[i][0], corners[i][1], 0.5f);
      vertices->SetDiffuse(i, 0, colour);
      vertices->SetUV(i, 0, 0, 0);
    }
    DrawFrame(*vertices, *indices);
    EXPECT_EQ(BackBufferPixel(10, 10), colour);
    EXPECT_EQ(BackBufferPixel(40, 40), 0xFF000000u);
  }
  // The vertices were only ever in GL's memory; the readers fetch them from there.
  EXPECT_EQ(vertices->GetPosition(2), float3(32, 32, 0.5f));
  EXPECT_EQ(vertices->GetColor(3, 0), 0xFF0000FFu);
  EXPECT_FALSE(log.Contains("could not be read back"));
}

}  // namespace
