// Device textures on the OpenGL backend, headless on Mesa's software renderer: DXT
// files drawn 1:1 with DrawQuad give the shared decoder's colours, and a captured back
// buffer holds the clear colour. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "DdsTestWriter.h"
#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSystem.h"
#include "render/RenderSubsystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "render/device/DxtBlock.h"

using namespace platform;

namespace {

class DeviceTextureGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderSubsystem();
    ResetGlobalState();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, 64, 64)) << device->GetLastError();
    device->SetPresentRect(0, 0, 64, 64);
    InstallDeviceTextureHooks();
  }
  void TearDown() override {
    device.reset();
    ResetGlobalState();
    SelectGfxBackend(previousBackend_);
  }

  // The back buffer's pixels, 0xAARRGGBB, through a screenshot texture.
  std::vector<uint32_t> BackBuffer(int width, int height) {
    std::unique_ptr<DeviceTexture> shot(device->CaptureBackBuffer());
    std::vector<uint32_t> pixels;
    if (!shot) return pixels;
    shot->Lock(TEXTURE_LOCK_READ, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(shot->GetPixel(x, y));
    shot->Lock(TEXTURE_UNLOCKED, 0);
    return pixels;
  }

  void ExpectDrawnLikeDecoder(const char* fourCC) {
    DdsSpec spec{16, 16, fourCC};
    std::vector<uint8_t> file = WriteDds(spec, 7);
    std::unique_ptr<DeviceTexture> texture(device->CreateTexture());
    DdsMemoryReader reader{&file};
    ASSERT_TRUE(texture->LoadDDS(&DdsMemoryReader::Read, &reader)) << texture->GetLastError();
    uint32_t expected[16 * 16];
    int kind = fourCC[3] - '0';
    DecodeDxtImage(kind, file.data() + 128, 4 * DxtBlockBytes(kind), 16, 16, expected);

    ASSERT_TRUE(device->BeginScene());
    device->Clear(7, 0xFF000000);
    ASSERT_TRUE(texture->DrawQuad(0, 0, 16, 16, 8, 8, 24, 24));
    device->EndScene();
    std::vector<uint32_t> screen = BackBuffer(64, 64);
    ASSERT_EQ(screen.size(), 64u * 64);
    int worst = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint32_t got = screen[(y + 8) * 64 + x + 8], want = expected[y * 16 + x];
        // The device's default alpha test (greater than 1) drops the nearly clear texels,
        // leaving the black clear colour there.
        if ((want >> 24) <= 1) want = 0;
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)));
      }
    }
    EXPECT_LE(worst, 1) << fourCC;
    // Outside the quad the clear colour stays.
    EXPECT_EQ(screen[2 * 64 + 2] & 0xFFFFFF, 0u);
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(DeviceTextureGlTest, Dxt1DrawnOneToOneMatchesTheDecoder) { ExpectDrawnLikeDecoder("DXT1"); }
TEST_F(DeviceTextureGlTest, Dxt5DrawnOneToOneMatchesTheDecoder) { ExpectDrawnLikeDecoder("DXT5"); }

TEST_F(DeviceTextureGlTest, CapturedBackBufferHoldsTheClearColour) {
  ASSERT_TRUE(device->BeginScene());
  device->Clear(7, 0xFF336699);
  device->EndScene();
  std::unique_ptr<DeviceTexture> shot(device->CaptureBackBuffer());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetType(), TEXTURE_KIND_SURFACE);
  EXPECT_EQ(shot->GetSize(), int2(64, 64));
  shot->Lock(TEXTURE_LOCK_READ, 0);
  EXPECT_EQ(shot->GetPixel(0, 0) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(shot->GetPixel(63, 63) & 0xFFFFFF, 0x336699u);
  shot->Lock(TEXTURE_UNLOCKED, 0);
}

}  // namespace
