// LoadDDS on the recording backend with files from the test writer: every level of
// DXT and RGB files read at its own size, cube maps with and without mip levels, the
// pixel formats image tools write (chosen by their masks), sizes that are not powers
// of two, and damaged files refused with their texts and nothing left made.
#include <cstring>
#include <memory>

#include "DdsTestWriter.h"
#include "RenderDeviceFixture.h"
#include "platform/gfx/GfxFormats.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DxtBlock.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

class DdsLoadTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceTextureHooks();
    texture.reset(device->CreateTexture());
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    DdsMemoryReader reader{&bytes};
    bool loaded = texture->LoadDDS(&DdsMemoryReader::Read, &reader);
    consumed = reader.position;
    return loaded;
  }
  // Every pixel of a level (or face) matches the file's bytes decoded on their own.
  void ExpectLevelMatchesFile(const DdsSpec& spec, const std::vector<uint8_t>& file, uint32_t level, uint32_t mip) {
    uint32_t width = GfxLevelSize(spec.width, mip), height = GfxLevelSize(spec.height, mip);
    const uint8_t* bytes = file.data() + DdsLevelOffset(spec, level);
    texture->Lock(TEXTURE_LOCK_READ, static_cast<int>(level));
    texture->SetSize(static_cast<int>(width), static_cast<int>(height));
    int kind = spec.fourCC.empty() ? 0 : spec.fourCC[3] - '0';
    size_t blockPitch = ((width + 3) / 4) * (kind == 1 ? 8 : 16);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t expected;
        if (kind) {
          expected = DecodeDxtPixel(kind, bytes + (y / 4) * blockPitch + (x / 4) * (kind == 1 ? 8 : 16), x, y);
        } else if (spec.rgbBits == 32) {
          const uint8_t* p = bytes + (y * width + x) * 4;
          expected = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        } else {
          const uint8_t* p = bytes + (y * width + x) * 3;
          expected = 0xFF000000 | p[0] | p[1] << 8 | p[2] << 16;
        }
        ASSERT_EQ(texture->GetPixel(static_cast<int>(x), static_cast<int>(y)), expected)
            << spec.fourCC << " level " << level << " at " << x << "," << y;
      }
    }
    texture->Lock(TEXTURE_UNLOCKED, static_cast<int>(level));
    texture->SetSize(static_cast<int>(spec.width), static_cast<int>(spec.height));
  }

  std::unique_ptr<DeviceTexture> texture;
  size_t consumed = 0;
};

TEST_F(DdsLoadTest, ReadsEveryLevelAtItsOwnSize) {
  const DdsSpec specs[] = {
      {16, 16, "DXT1", 32, 5, false}, {16, 16, "DXT3", 32, 5, false}, {16, 16, "DXT5", 32, 5, false},
      {8, 8, "", 24, 4, false},       {8, 4, "", 32, 4, false},       {256, 16, "DXT1", 32, 9, false},
      {256, 16, "DXT5", 32, 9, false}, {12, 20, "DXT1", 32, 0, false},  {12, 20, "", 32, 0, false},
  };
  for (const DdsSpec& spec : specs) {
    std::vector<uint8_t> file = WriteDds(spec, spec.width + spec.height);
    ASSERT_TRUE(Load(file)) << spec.fourCC << " " << spec.width << "x" << spec.height << ": " << texture->GetLastError();
    EXPECT_EQ(consumed, file.size());
    EXPECT_EQ(texture->GetType(), TEXTURE_KIND_2D);
    uint32_t levels = spec.mipCount ? spec.mipCount : 1;
    EXPECT_EQ(texture->GetLevelCount(), static_cast<int>(levels));
    EXPECT_EQ(texture->GetSize(), int2(static_cast<int>(spec.width), static_cast<int>(spec.height)));
    for (uint32_t level = 0; level < levels; ++level) ExpectLevelMatchesFile(spec, file, level, level);
  }
}

TEST_F(DdsLoadTest, SizeThatIsNotAPowerOfTwoKeepsItsWholePicture) {
  DdsSpec spec{12, 20, "DXT5", 32, 0, false};
  ASSERT_TRUE(Load(WriteDds(spec)));
  int2 allocated = texture->GetAllocatedSize();
  EXPECT_FLOAT_EQ(texture->GetMaxUV().x, 12.0f / allocated.x);
  EXPECT_FLOAT_EQ(texture->GetMaxUV().y, 20.0f / allocated.y);
  EXPECT_EQ(texture->GetFormat(), FORMAT_DXT5);
}

TEST_F(DdsLoadTest, CubeMapsLoadEveryFaceAndLevel) {
  DdsSpec spec{8, 8, "", 32, 0, true};
  std::vector<uint8_t> file = WriteDds(spec);
  ASSERT_TRUE(Load(file)) << texture->GetLastError();
  EXPECT_EQ(texture->GetType(), TEXTURE_KIND_CUBE);
  EXPECT_EQ(texture->GetLevelCount(), 6);
  EXPECT_EQ(consumed, file.size());
  for (uint32_t face = 0; face < 6; ++face) ExpectLevelMatchesFile(spec, file, face, 0);

  // Each face with its whole chain, in the order the file stores them.
  for (const DdsSpec& mipmapped : {DdsSpec{8, 8, "", 32, 4, true}, DdsSpec{16, 16, "DXT1", 32, 5, true}}) {
    SCOPED_TRACE(mipmapped.fourCC);
    file = WriteDds(mipmapped, 7);
    ASSERT_TRUE(Load(file)) << texture->GetLastError();
    EXPECT_EQ(consumed, file.size());
    EXPECT_EQ(texture->GetType(), TEXTURE_KIND_CUBE);
    GfxTexture* cube = texture->GetGfxTexture();
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t mip = 0; mip < mipmapped.mipCount; ++mip) {
        uint32_t side = GfxLevelSize(mipmapped.width, mip);
        size_t bytes = DdsLevelBytes(mipmapped, side, side);
        const uint8_t* expected = file.data() + DdsLevelOffset(mipmapped, face * mipmapped.mipCount + mip);
        GfxLockedRect locked;
        ASSERT_TRUE(Succeeded(cube->LockRect(static_cast<GfxCubeFace>(face), mip, &locked, nullptr, GfxLockReadOnly)));
        GfxFormat format = mipmapped.fourCC.empty() ? GfxFormat::A8R8G8B8 : GfxFormat::DXT1;
        uint32_t rowBytes = GfxRowPitch(format, side), rows = GfxRowCount(format, side);
        ASSERT_EQ(size_t(rowBytes) * rows, bytes);
        for (uint32_t row = 0; row < rows; ++row) {
          const uint8_t* stored = static_cast<uint8_t*>(locked.bits) + row * locked.pitch;
          EXPECT_EQ(std::memcmp(stored, expected + row * rowBytes, rowBytes), 0)
              << "face " << face << " mip " << mip << " row " << row;
        }
        cube->UnlockRect(static_cast<GfxCubeFace>(face), mip);
      }
    }
  }
}

namespace {

// A two-pixel file of a pixel format as image tools write it, and what each pixel reads.
struct MaskedFile {
  const char* name;
  DdsSpec spec;
  std::vector<uint8_t> pixels;
  int formatCode;
  uint32_t expected[2];
};

DdsSpec Masked(uint32_t bits, uint32_t flags, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  DdsSpec spec{2, 1, "", bits, 0, false};
  spec.pixelFlags = flags;
  spec.redMask = red, spec.greenMask = green, spec.blueMask = blue, spec.alphaMask = alpha;
  return spec;
}

constexpr uint32_t kRgb = 0x40, kRgba = 0x41, kLuminance = 0x20000, kAlphaOnly = 0x2;

}  // namespace

TEST_F(DdsLoadTest, PixelFormatComesFromTheMasks) {
  const MaskedFile files[] = {
      {"A8R8G8B8", Masked(32, kRgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4},
       FORMAT_A8R8G8B8, {0x44332211, 0x04030201}},
      {"A8B8G8R8", Masked(32, kRgba, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4},
       FORMAT_A8R8G8B8, {0x44112233, 0x04010203}},
      {"X8R8G8B8", Masked(32, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), {0x11, 0x22, 0x33, 0xFF, 1, 2, 3, 0xFF},
       FORMAT_X8R8G8B8, {0xFF332211, 0xFF030201}},
      {"X8B8G8R8", Masked(32, kRgb, 0xFF, 0xFF00, 0xFF0000, 0), {0x11, 0x22, 0x33, 0xFF, 1, 2, 3, 0xFF},
       FORMAT_X8R8G8B8, {0xFF112233, 0xFF010203}},
      {"R8G8B8", Masked(24, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), {0x33, 0x22, 0x11, 3, 2, 1}, FORMAT_R8G8B8,
       {0xFF112233, 0xFF010203}},
      {"B8G8R8", Masked(24, kRgb, 0xFF, 0xFF00, 0xFF0000, 0), {0x11, 0x22, 0x33, 1, 2, 3}, FORMAT_R8G8B8,
       {0xFF112233, 0xFF010203}},
      {"R5G6B5", Masked(16, kRgb, 0xF800, 0x07E0, 0x001F, 0), {0x00, 0xF8, 0xE0, 0x07}, FORMAT_R5G6B5,
       {0xFFFF0000, 0xFF00FF00}},
      {"A1R5G5B5", Masked(16, kRgba, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x1F, 0x80, 0x00, 0x7C}, FORMAT_A1R5G5B5,
       {0xFF0000FF, 0x00FF0000}},
      {"X1R5G5B5", Masked(16, kRgb, 0x7C00, 0x03E0, 0x001F, 0), {0xE0, 0x03, 0x1F, 0x00}, FORMAT_X1R5G5B5,
       {0xFF00FF00, 0xFF0000FF}},
      {"A4R4G4B4", Masked(16, kRgba, 0x0F00, 0x00F0, 0x000F, 0xF000), {0x00, 0x8F, 0x0F, 0xF0}, FORMAT_A4R4G4B4,
       {0x88FF0000, 0xFF0000FF}},
      {"X4R4G4B4", Masked(16, kRgb, 0x0F00, 0x00F0, 0x000F, 0), {0xF0, 0x00, 0x00, 0x0F}, FORMAT_X4R4G4B4,
       {0xFF00FF00, 0xFFFF0000}},
      {"L8", Masked(8, kLuminance, 0xFF, 0, 0, 0), {0x40, 0xFF}, FORMAT_A8R8G8B8, {0xFF404040, 0xFFFFFFFF}},
      {"A8L8", Masked(16, kLuminance | 1, 0xFF, 0, 0, 0xFF00), {0x40, 0x80, 0x10, 0xFF}, FORMAT_A8R8G8B8,
       {0x80404040, 0xFF101010}},
      {"A8", Masked(8, kAlphaOnly, 0, 0, 0, 0xFF), {0x80, 0x00}, FORMAT_A8R8G8B8, {0x80000000, 0x00000000}},
  };
  for (const MaskedFile& file : files) {
    SCOPED_TRACE(file.name);
    std::vector<uint8_t> bytes = WriteDdsHeader(file.spec);
    bytes.insert(bytes.end(), file.pixels.begin(), file.pixels.end());
    ASSERT_TRUE(Load(bytes)) << texture->GetLastError();
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(texture->GetFormat(), file.formatCode);
    ASSERT_TRUE(texture->Lock(TEXTURE_LOCK_READ, 0));
    EXPECT_EQ(texture->GetPixel(0, 0), file.expected[0]);
    EXPECT_EQ(texture->GetPixel(1, 0), file.expected[1]);
    texture->Lock(TEXTURE_UNLOCKED, 0);
  }
}

TEST_F(DdsLoadTest, DamagedFilesAreRefusedWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* error;
  };
  std::vector<uint8_t> notDds = WriteDds({4, 4, "DXT1"});
  notDds[0] = 'X';
  std::vector<uint8_t> shortFile = WriteDds({16, 16, "DXT5", 32, 5, false});
  shortFile.resize(shortFile.size() - 1);
  std::vector<uint8_t> shortHeader = WriteDdsHeader({4, 4, "DXT1"});
  shortHeader.resize(60);
  std::vector<uint8_t> otherHeaderSize = WriteDds({4, 4, "DXT1"});
  otherHeaderSize[4] = 100;  // dwSize
  std::vector<uint8_t> lyingSize = WriteDds({4, 4, "DXT1"});
  lyingSize[16] = 0x00, lyingSize[17] = 0x10;  // width 4096 with 4 x 4 bytes behind it
  const Case cases[] = {
      {"not dds", notDds, "Not a DDS file"},
      {"empty", {}, "Not a DDS file"},
      {"short level", shortFile, "Unexpected end of file."},
      {"short header", shortHeader, "Unexpected end of file."},
      {"header size 100", otherHeaderSize, "Unexpected end of file."},
      {"16-bit rgb without masks", WriteDds({4, 4, "", 16}), "Unimplemented DDS format"},
      {"A2R10G10B10", WriteDds(Masked(32, kRgba, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)), "Unimplemented DDS format"},
      {"A4L4", WriteDds(Masked(8, kLuminance | 1, 0x0F, 0, 0, 0xF0)), "Unimplemented DDS format"},
      {"A8 with a 16-bit count", WriteDds(Masked(16, kAlphaOnly, 0, 0, 0, 0xFF)), "Unimplemented DDS format"},
      {"DXTA", WriteDdsHeader({4, 4, "DXTA"}), "Unimplemented DDS format"},
      {"zero width", WriteDdsHeader({0, 4, "DXT1"}), "Failed to create texture"},
      {"huge height", WriteDdsHeader({4, 0x40000000, "DXT1"}), "Failed to create texture"},
      {"mip count 40", WriteDdsHeader({16, 16, "DXT1", 32, 40, false}), "Failed to create texture"},
      {"lying size", lyingSize, "Unexpected end of file."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(WriteDds({4, 4, "DXT1"})));
    EXPECT_FALSE(Load(c.file)) << c.name;
    EXPECT_EQ(texture->GetLastError(), c.error) << c.name;
    EXPECT_EQ(texture->GetType(), TEXTURE_KIND_NONE) << c.name;
    EXPECT_EQ(texture->GetGfxTexture(), nullptr) << c.name;
    EXPECT_EQ(texture->GetSize(), int2(0, 0)) << c.name;
  }
}

TEST(DxtBlockTest, DecodesPalettesAndAlpha) {
  // DXT1, first colour not above the second: three colours and transparent black.
  const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};  // blue, red; indices 0,1,2,3
  uint32_t pixels[16];
  DecodeDxtBlock(1, threeColour, pixels);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  EXPECT_EQ(pixels[1], 0xFFFF0000u);
  EXPECT_EQ(pixels[2], 0xFF7F007Fu);
  EXPECT_EQ(pixels[3], 0x00000000u);
  // Four colours when the first is above the second.
  const uint8_t fourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  DecodeDxtBlock(1, fourColour, pixels);
  EXPECT_EQ(pixels[2], 0xFFAA0055u);
  EXPECT_EQ(pixels[3], 0xFF5500AAu);
  // DXT5: eight-step alpha between 255 and 0, index 1 then 2.
  uint8_t dxt5[16] = {255, 0, 0x11, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
  DecodeDxtBlock(5, dxt5, pixels);
  EXPECT_EQ(pixels[0] >> 24, 0u);
  EXPECT_EQ(pixels[1] >> 24, 218u);
  EXPECT_EQ(pixels[2] >> 24, 255u);
}

}  // namespace
