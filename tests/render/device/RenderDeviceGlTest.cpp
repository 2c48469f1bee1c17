// The render device on the OpenGL backend, headless on Mesa's software renderer:
// the frame reaches real pixels. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <cstring>

#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/GfxTexture.h"
#include "render/RenderSubsystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

class RenderDeviceGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderSubsystem();
    ResetGlobalState();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
  }
  void TearDown() override {
    device.reset();
    SelectGfxBackend(previousBackend_);
  }

  // The back buffer's pixel at (x, y), 0xAARRGGBB, read back through a copy.
  uint32_t BackBufferPixel(uint32_t x, uint32_t y) {
    GfxDevice* gfx = device->GetGfxDevice();
    GfxSurface* back = nullptr;
    EXPECT_EQ(gfx->GetBackBuffer(0, 0, &back), GfxResult::Ok);
    if (!back) return 0;
    GfxSurface* copy = nullptr;
    EXPECT_EQ(gfx->CreateOffscreenPlainSurface(back->Width(), back->Height(), back->Format(), GfxPool::SystemMem, &copy),
              GfxResult::Ok);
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

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

}  // namespace

TEST_F(RenderDeviceGlTest, HeadlessFrameClearsPresentsAndCounts) {
  ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, 64, 48)) << device->GetLastError();
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
  EXPECT_EQ(device->GetDepthBits(), 24);
  EXPECT_EQ(device->GetStencilBits(), 8);
  device->SetPresentRect(0, 0, 64, 48);

  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(device->Clear(7, 0xFF336699));
  EXPECT_TRUE(device->EndScene());
  EXPECT_EQ(BackBufferPixel(0, 0), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(63, 47), 0xFF336699u);
  EXPECT_EQ(device->Present(), GfxResult::Ok);
  EXPECT_EQ(device->GetFrameNumber(), 1u);

  // A second frame in another colour; the count goes on.
  ASSERT_TRUE(device->BeginScene());
  device->Clear(1, 0xFF00FF00);
  device->EndScene();
  EXPECT_EQ(BackBufferPixel(10, 10), 0xFF00FF00u);
  EXPECT_EQ(device->Present(), GfxResult::Ok);
  EXPECT_EQ(device->GetFrameNumber(), 2u);
}

TEST_F(RenderDeviceGlTest, LostDeviceComesBackAndDrawsAgain) {
  ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, 32, 32)) << device->GetLastError();
  device->GetGfxDevice()->SimulateDeviceLoss();
  EXPECT_EQ(device->Present(), GfxResult::DeviceLost);
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);
  EXPECT_FALSE(device->ResetDevice());  // still lost this frame
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
  ASSERT_TRUE(device->BeginScene());
  device->Clear(7, 0xFF102030);
  device->EndScene();
  EXPECT_EQ(BackBufferPixel(5, 5), 0xFF102030u);
  EXPECT_EQ(device->Present(), GfxResult::Ok);
}
