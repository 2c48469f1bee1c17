// Every texture format the OpenGL backend offers: uploaded, drawn into an A8R8G8B8
// target and read back. X formats read alpha 0xFF.
#include <cstring>

#include "GlDeviceFixture.h"
#include "platform/gfx/GfxStateInfo.h"

using namespace platform;

namespace {

struct FormatCase {
  GfxFormat format;
  std::vector<uint8_t> texel;  // one texel, or one 4x4 block for compressed formats
  uint32_t expected;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(uint8_t(v));
  return bytes;
}

std::vector<uint8_t> Word16(uint16_t v) { return Bytes({v & 0xFF, v >> 8}); }

// A 5-6-5 colour block whose two end colours are (31, 32, 8) and every index 0.
std::vector<uint8_t> ColorBlock() { return Bytes({0x08, 0xFC, 0x08, 0xFC, 0, 0, 0, 0}); }

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(GlDeviceTest, EveryFormatUploadsDrawsAndReadsBack) {
  const FormatCase cases[] = {
      {GfxFormat::A8R8G8B8, Bytes({0x40, 0x80, 0xC0, 0x80}), 0x80C08040},
      {GfxFormat::X8R8G8B8, Bytes({0x40, 0x80, 0xC0, 0x00}), 0xFFC08040},
      {GfxFormat::R8G8B8, Bytes({0x40, 0x80, 0xC0}), 0xFFC08040},
      {GfxFormat::R5G6B5, Word16(0xFC08), 0xFFFF8242},
      {GfxFormat::A1R5G5B5, Word16(0x8000 | 16 << 10 | 8 << 5 | 31), 0xFF8442FF},
      {GfxFormat::X1R5G5B5, Word16(16 << 10 | 8 << 5 | 31), 0xFF8442FF},
      {GfxFormat::A4R4G4B4, Word16(0x8C4F), 0x88CC44FF},
      {GfxFormat::X4R4G4B4, Word16(0x0C4F), 0xFFCC44FF},
      {GfxFormat::DXT1, ColorBlock(), 0xFFFF8242},
      {GfxFormat::DXT2, Join(Bytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}), ColorBlock()), 0x88FF8242},
      {GfxFormat::DXT3, Join(Bytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}), ColorBlock()), 0x88FF8242},
      {GfxFormat::DXT4, Join(Bytes({0x80, 0x80, 0, 0, 0, 0, 0, 0}), ColorBlock()), 0x80FF8242},
      {GfxFormat::DXT5, Join(Bytes({0x80, 0x80, 0, 0, 0, 0, 0, 0}), ColorBlock()), 0x80FF8242},
      // Half floats 1, 0.5, 0.25, 0.75 in the order red, green, blue, alpha.
      {GfxFormat::A16B16G16R16F, Bytes({0x00, 0x3C, 0x00, 0x38, 0x00, 0x34, 0x00, 0x3A}), 0xBFFF8040},
      {GfxFormat::A16B16G16R16, Bytes({0xFF, 0xFF, 0x00, 0x80, 0x00, 0x40, 0x00, 0xC0}), 0xC0FF8040},
  };
  GfxTexture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, GfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &target),
            GfxResult::Ok);
  GfxSurface* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  device->SetRenderTarget(0, surface);
  device->SetRenderState(GfxRenderState::ZEnable, false);
  for (const FormatCase& c : cases) {
    GfxTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, GfxPool::Managed, &texture), GfxResult::Ok)
        << GfxName(c.format);
    GfxLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
    bool compressed = c.format >= GfxFormat::DXT1 && c.format <= GfxFormat::DXT5;
    for (int y = 0; y < (compressed ? 1 : 4); ++y)
      for (int x = 0; x < (compressed ? 1 : 4); ++x)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * c.texel.size(), c.texel.data(),
                    c.texel.size());
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget, 0, 1.0f, 0);
    DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0.5f, 0xFFFFFFFF);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadPixels(surface);
    EXPECT_TRUE(NearColor(pixels[5 * 16 + 5], c.expected))
        << GfxName(c.format) << ": " << std::hex << pixels[5 * 16 + 5] << " for " << c.expected;
    device->SetTexture(0, nullptr);
    texture->Release();
  }
  surface->Release();
  target->Release();
}

TEST_F(GlDeviceTest, PalettedFormatsAreUnavailable) {
  GfxTexture* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::P8, GfxPool::Managed, &texture), GfxResult::InvalidCall);
  EXPECT_EQ(system->CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, 0, GfxResourceKind::Texture,
                                      GfxFormat::R3G3B2),
            GfxResult::NotAvailable);
  EXPECT_EQ(system->CheckDepthStencilMatch(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, GfxFormat::X8R8G8B8,
                                           GfxFormat::D24X4S4),
            GfxResult::NotAvailable);
  EXPECT_EQ(system->CheckDepthStencilMatch(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, GfxFormat::X8R8G8B8,
                                           GfxFormat::D24S8),
            GfxResult::Ok);
}

TEST_F(GlDeviceTest, OddWidthRowsOfThreeBytesKeepTheirShape) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, GfxFormat::R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  texture->LockRect(0, &locked, nullptr, 0);
  EXPECT_EQ(locked.pitch, 9);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* texel = static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 3;
      texel[0] = uint8_t(x * 100);  // blue
      texel[1] = uint8_t(y * 200);  // green
      texel[2] = 0x30;              // red
    }
  texture->UnlockRect(0);
  device->SetTexture(0, texture);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0, 1.0f, 0);
  DrawQuad(-0.5f, -0.5f, 2.5f, 1.5f, 0.5f, 0xFFFFFFFF);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      EXPECT_TRUE(NearColor(pixels[y * 64 + x], 0xFF300000u | (y * 200) << 8 | x * 100))
          << x << "," << y << ": " << std::hex << pixels[y * 64 + x];
  texture->Release();
}

TEST_F(GlDeviceTest, OddWidthRowsOfTwoBytesKeepTheirShape) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, GfxFormat::R5G6B5, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  texture->LockRect(0, &locked, nullptr, 0);
  EXPECT_EQ(locked.pitch, 6);
  // Row 0 pure red, row 1 pure blue: a shear would mix them.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint16_t texel = y == 0 ? 0xF800 : 0x001F;
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 2, &texel, 2);
    }
  texture->UnlockRect(0);
  device->SetTexture(0, texture);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0, 1.0f, 0);
  DrawQuad(-0.5f, -0.5f, 2.5f, 1.5f, 0.5f, 0xFFFFFFFF);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (uint32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(pixels[x], 0xFFFF0000u) << x;
    EXPECT_EQ(pixels[64 + x], 0xFF0000FFu) << x;
  }
  texture->Release();
}
