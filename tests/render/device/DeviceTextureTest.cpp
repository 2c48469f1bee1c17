// DeviceTexture on the recording backend: sizes and coordinates, the format fallback
// lists, locks (render targets through a staging surface), pixels in every format,
// memory sizes and render targets across a device reset.
#include <memory>

#include "RenderDeviceFixture.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

class DeviceTextureTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceTextureHooks();
  }
  std::unique_ptr<DeviceTexture> Make(int width, int height, int code, uint32_t flags = 0, int kind = TEXTURE_KIND_2D) {
    auto texture = std::unique_ptr<DeviceTexture>(device->CreateTexture());
    EXPECT_TRUE(texture->Create(width, height, code, kind, flags, 1));
    return texture;
  }
};

TEST_F(DeviceTextureTest, CreateAllocatesPowerOfTwoWithItsScales) {
  auto texture = Make(100, 60, FORMAT_A8R8G8B8);
  EXPECT_EQ(texture->GetSize(), int2(100, 60));
  EXPECT_EQ(texture->GetAllocatedSize(), int2(128, 64));
  EXPECT_FLOAT_EQ(texture->GetUVScale().x, 1.0f / 128);
  EXPECT_FLOAT_EQ(texture->GetUVScale().y, 1.0f / 64);
  EXPECT_FLOAT_EQ(texture->GetMaxUV().x, 0.78125f);
  EXPECT_FLOAT_EQ(texture->GetMaxUV().y, 0.9375f);
  EXPECT_EQ(texture->GetType(), TEXTURE_KIND_2D);
  EXPECT_EQ(texture->GetFormat(), FORMAT_A8R8G8B8);

  auto square = Make(256, 256, FORMAT_A8R8G8B8);
  EXPECT_FLOAT_EQ(square->UVToPixelF(0.5f, 0.5f).x, 127.5f);
  EXPECT_FLOAT_EQ(square->UVToPixelF(0.5f, 0.5f).y, 127.5f);
  EXPECT_EQ(square->UVToPixel(1.25f, 0.5f), int2(64, 128));
  EXPECT_FLOAT_EQ(square->PixelToUV(64, 32).y, 0.125f);
}

TEST_F(DeviceTextureTest, FallbackListsTakeTheFirstOfferedFormat) {
  struct Case {
    int asked;
    std::vector<GfxFormat> withheld;
    int expected;
  };
  const Case cases[] = {
      {FORMAT_R8G8B8, {GfxFormat::R8G8B8, GfxFormat::X8R8G8B8}, FORMAT_A8R8G8B8},
      {FORMAT_A8R8G8B8, {GfxFormat::A8R8G8B8, GfxFormat::A4R4G4B4}, FORMAT_A1R5G5B5},
      {FORMAT_R5G6B5, {GfxFormat::R5G6B5}, FORMAT_X1R5G5B5},
      {FORMAT_A16B16G16R16, {GfxFormat::A16B16G16R16}, FORMAT_A8R8G8B8},
      {FORMAT_DXT1, {GfxFormat::DXT1}, 0},
      {FORMAT_A4R4G4B4, {GfxFormat::A4R4G4B4, GfxFormat::A8R8G8B8, GfxFormat::A1R5G5B5}, 0},
  };
  for (const Case& c : cases) {
    for (GfxFormat format : c.withheld) system->SetFormatAvailable(format, false);
    auto texture = std::unique_ptr<DeviceTexture>(device->CreateTexture());
    EXPECT_EQ(texture->Create(16, 16, c.asked, TEXTURE_KIND_2D, 0, 1), c.expected != 0) << c.asked;
    EXPECT_EQ(texture->GetFormat(), c.expected) << c.asked;
    if (!c.expected) {
      EXPECT_EQ(texture->GetType(), TEXTURE_KIND_NONE);
    }
    for (GfxFormat format : c.withheld) system->SetFormatAvailable(format, true);
  }
}

TEST_F(DeviceTextureTest, PixelsRoundTripInEveryFormat) {
  struct Case {
    int code;
    uint32_t written, read;
  };
  const Case cases[] = {
      {FORMAT_A8R8G8B8, 0x80402010, 0x80402010},
      {FORMAT_X8R8G8B8, 0xFF402010, 0xFF402010},
      {FORMAT_R8G8B8, 0x80C08040, 0xFFC08040},
      {FORMAT_R5G6B5, 0xFFFF8000, 0xFFFF8200},
      {FORMAT_A1R5G5B5, 0x80F80800, 0xFFFF0800},
      {FORMAT_A1R5G5B5, 0x7FF80800, 0x00FF0800},
      {FORMAT_X1R5G5B5, 0x00F80800, 0xFFFF0800},
      {FORMAT_A4R4G4B4, 0x8F4F2F1F, 0x88442211},
      {FORMAT_X4R4G4B4, 0x8F4F2F1F, 0xFF442211},
      {FORMAT_P8, 0x12345678, 0},
      {FORMAT_DXT1, 0xFFFF0000, 0xFFFF0000},
      {FORMAT_DXT3, 0x80FF0000, 0x88FF0000},
      {FORMAT_DXT5, 0x80FF0000, 0x80FF0000},
      {FORMAT_A16B16G16R16F, 0x80FF4000, 0x80FF4000},
      {FORMAT_A16B16G16R16, 0x80FF4000, 0x80FF4000},
  };
  for (const Case& c : cases) {
    auto texture = Make(8, 8, c.code);
    ASSERT_EQ(texture->GetFormat(), c.code);
    texture->Lock(TEXTURE_LOCK_WRITE, 0);
    texture->SetPixel(5, 6, c.written);
    EXPECT_EQ(texture->GetPixel(5, 6), c.read) << "format " << c.code;
    texture->Lock(TEXTURE_UNLOCKED, 0);
    texture->Lock(TEXTURE_LOCK_READ, 0);
    EXPECT_EQ(texture->GetPixel(5, 6), c.read) << "format " << c.code << " after unlock";
    texture->Lock(TEXTURE_UNLOCKED, 0);
  }
}

TEST_F(DeviceTextureTest, SixteenBitChannelsUseTheFullRange) {
  auto texture = Make(4, 4, FORMAT_A16B16G16R16);
  texture->Lock(TEXTURE_LOCK_WRITE, 0);
  texture->SetPixelFloat(1, 1, 0.25f, 0.5f, 1.0f, 0.75f);
  float4 value = texture->GetPixelFloat(1, 1);
  EXPECT_NEAR(value.x, 0.25f, 1e-4f);
  EXPECT_NEAR(value.y, 0.5f, 1e-4f);
  EXPECT_NEAR(value.z, 1.0f, 1e-4f);
  EXPECT_NEAR(value.w, 0.75f, 1e-4f);
  texture->Lock(TEXTURE_UNLOCKED, 0);
  // What the device samples: 1.0 must be the largest 16-bit value.
  GfxLockedRect rect;
  ASSERT_TRUE(Succeeded(texture->GetGfxTexture()->LockRect(0, &rect, nullptr, GfxLockReadOnly)));
  const uint16_t* channels = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(rect.bits) + rect.pitch) + 4;
  EXPECT_EQ(channels[2], 65535);
  EXPECT_EQ(channels[1], 32768);
  texture->GetGfxTexture()->UnlockRect(0);
}

TEST_F(DeviceTextureTest, PixelsOutsideTheSizeOrTheLockAreLeftAlone) {
  auto texture = Make(6, 5, FORMAT_A8R8G8B8);
  texture->SetPixel(1, 1, 0xFFFFFFFF);  // not locked: nothing
  EXPECT_EQ(texture->GetPixel(1, 1), 0u);
  texture->Lock(TEXTURE_LOCK_WRITE, 0);
  EXPECT_EQ(texture->GetPixel(1, 1), 0u);
  for (auto [x, y] : {std::pair{6, 0}, {0, 5}, {-1, 0}, {0, -1}, {7, 7}}) {
    texture->SetPixel(x, y, 0xFFFFFFFF);
    EXPECT_EQ(texture->GetPixel(x, y), 0u);
  }
  // Inside the allocated 8 x 8 but outside the logical size: untouched.
  texture->Lock(TEXTURE_UNLOCKED, 0);
  texture->SetSize(8, 8);
  texture->Lock(TEXTURE_LOCK_READ, 0);
  EXPECT_EQ(texture->GetPixel(6, 0), 0u);
  EXPECT_EQ(texture->GetPixel(7, 7), 0u);
  texture->Lock(TEXTURE_UNLOCKED, 0);
}

TEST_F(DeviceTextureTest, RenderTargetLocksGoThroughStaging) {
  auto texture = Make(64, 32, FORMAT_A8R8G8B8, TEXTURE_FLAG_RENDER_TARGET);
  size_t mark = Mark();
  texture->Lock(TEXTURE_LOCK_READ, 0);
  texture->Lock(TEXTURE_UNLOCKED, 0);
  texture->Lock(TEXTURE_LOCK_WRITE, 0);
  texture->SetPixel(2, 3, 0xFF00FF00);
  texture->Lock(TEXTURE_UNLOCKED, 0);
  std::vector<std::string> lines = LinesSince(mark);
  auto at = [&](const std::string& prefix, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  int readSurface = at("CreateOffscreenPlainSurface(64, 32, A8R8G8B8, SystemMem");
  ASSERT_GE(readSurface, 0) << testing::PrintToString(lines);
  EXPECT_GT(at("GetRenderTargetData(", readSurface), readSurface);
  int writeSurface = at("CreateOffscreenPlainSurface(64, 32, A8R8G8B8, Default", readSurface);
  ASSERT_GT(writeSurface, readSurface) << testing::PrintToString(lines);
  EXPECT_GT(at("StretchRect(", writeSurface), writeSurface);
  EXPECT_LT(at("GetRenderTargetData(", writeSurface), 0);

  texture->Lock(TEXTURE_LOCK_READ, 0);
  EXPECT_EQ(texture->GetPixel(2, 3), 0xFF00FF00u);
  texture->Lock(TEXTURE_UNLOCKED, 0);
}

TEST_F(DeviceTextureTest, WrittenTopLevelFillsTheLowerLevels) {
  auto texture = Make(8, 8, FORMAT_A8R8G8B8, TEXTURE_FLAG_MIPMAPS);
  ASSERT_EQ(texture->GetLevelCount(), 4);
  texture->Lock(TEXTURE_LOCK_WRITE, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) texture->SetPixel(x, y, 0xFF2040C0);
  texture->Lock(TEXTURE_UNLOCKED, 0);
  texture->Lock(TEXTURE_LOCK_READ, 3);
  EXPECT_EQ(texture->GetPixel(0, 0), 0xFF2040C0u);
  texture->Lock(TEXTURE_UNLOCKED, 3);
}

TEST_F(DeviceTextureTest, MemorySizeCountsEachFormatsBits) {
  EXPECT_EQ(Make(256, 256, FORMAT_A8R8G8B8)->GetMemorySize(), 256u * 256 * 4);
  EXPECT_EQ(Make(256, 256, FORMAT_DXT1)->GetMemorySize(), 256u * 256 / 2);
  EXPECT_EQ(Make(256, 256, FORMAT_DXT5)->GetMemorySize(), 256u * 256);
  EXPECT_EQ(Make(16, 16, FORMAT_R5G6B5, TEXTURE_FLAG_MIPMAPS)->GetMemorySize(), 512u + 128 + 32 + 8 + 2);
}

TEST_F(DeviceTextureTest, RenderTargetComesBackAfterAReset) {
  auto target = Make(100, 50, FORMAT_X8R8G8B8, TEXTURE_FLAG_RENDER_TARGET);
  auto plain = Make(16, 16, FORMAT_A8R8G8B8);
  GfxTexture* before = target->GetGfxTexture();
  ASSERT_NE(before, nullptr);
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());  // still lost the first time
  ASSERT_TRUE(device->ResetDevice());
  ASSERT_NE(target->GetGfxTexture(), nullptr);
  EXPECT_EQ(target->GetSize(), int2(100, 50));
  EXPECT_EQ(target->GetAllocatedSize(), int2(128, 64));
  EXPECT_EQ(target->GetFormat(), FORMAT_X8R8G8B8);
  EXPECT_TRUE(target->TestFlags(TEXTURE_FLAG_RENDER_TARGET));
  EXPECT_NE(plain->GetGfxTexture(), nullptr);
}

TEST_F(DeviceTextureTest, ServicesMakeTargetsAndCopiesOfSurfaces) {
  const DeviceTextureServices& services = GetDeviceTextureServices();
  DeviceTexture* target = services.createRenderTarget(32, 16, FORMAT_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->TestFlags(TEXTURE_FLAG_RENDER_TARGET));
  GfxSurface* back = nullptr;
  ASSERT_TRUE(Succeeded(Gfx()->GetBackBuffer(0, 0, &back)));
  DeviceTexture* shot = services.createFromSurface(back);
  back->Release();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetType(), TEXTURE_KIND_SURFACE);
  EXPECT_EQ(shot->GetSize(), int2(640, 480));
  EXPECT_EQ(shot->GetAllocatedSize(), int2(640, 480));
  EXPECT_FLOAT_EQ(shot->GetMaxUV().x, 1.0f);
  size_t live = DeviceTexture::LiveCount();
  services.destroy(shot);
  services.destroy(target);
  EXPECT_EQ(DeviceTexture::LiveCount(), live - 2);
}

TEST_F(DeviceTextureTest, FailedLockNamesTheErrorAndTouchesNothing) {
  auto texture = Make(8, 8, FORMAT_A8R8G8B8);
  EXPECT_FALSE(texture->Lock(TEXTURE_LOCK_WRITE, 9));
  EXPECT_EQ(texture->GetLastError(), "Texture lock failed. D3D error code is 80470001");
  texture->SetPixel(1, 1, 0xFFFFFFFF);
  EXPECT_EQ(texture->GetPixel(1, 1), 0u);
  texture->Lock(TEXTURE_LOCK_READ, 0);
  EXPECT_EQ(texture->GetPixel(1, 1), 0u);
  texture->Lock(TEXTURE_UNLOCKED, 0);
}

TEST_F(DeviceTextureTest, CopyToTakesARenderTargetsPixels) {
  auto target = Make(16, 16, FORMAT_A8R8G8B8, TEXTURE_FLAG_RENDER_TARGET);
  target->Lock(TEXTURE_LOCK_WRITE, 0);
  target->SetPixel(3, 4, 0xFF123456);
  target->Lock(TEXTURE_UNLOCKED, 0);
  auto copy = Make(16, 16, FORMAT_A8R8G8B8, 0, TEXTURE_KIND_SURFACE);
  size_t mark = Mark();
  ASSERT_TRUE(target->CopyTo(copy.get()));
  EXPECT_EQ(LinesSince(mark).size(), 1u) << testing::PrintToString(LinesSince(mark));
  copy->Lock(TEXTURE_LOCK_READ, 0);
  EXPECT_EQ(copy->GetPixel(3, 4), 0xFF123456u);
  copy->Lock(TEXTURE_UNLOCKED, 0);
}

TEST(NativeTextureExtensionTest, ListsDdsThenEnds) {
  EXPECT_STREQ(GetNativeTextureExtension(0), "dds");
  EXPECT_STREQ(GetNativeTextureExtension(1), "");
}

}  // namespace
