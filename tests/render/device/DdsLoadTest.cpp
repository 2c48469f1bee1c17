// LoadDDS on the recording backend with files from the test writer: every level of
// DXT and RGB files read at its own size, cube maps, sizes that are not powers of two,
// and damaged files refused with their texts and nothing left made.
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

TEST_F(DdsLoadTest, CubeMapsLoadWithoutMipsOnly) {
  DdsSpec spec{8, 8, "", 32, 0, true};
  std::vector<uint8_t> file = WriteDds(spec);
  ASSERT_TRUE(Load(file)) << texture->GetLastError();
  EXPECT_EQ(texture->GetType(), TEXTURE_KIND_CUBE);
  EXPECT_EQ(texture->GetLevelCount(), 6);
  EXPECT_EQ(consumed, file.size());
  for (uint32_t face = 0; face < 6; ++face) ExpectLevelMatchesFile(spec, file, face, 0);

  DdsSpec mipmapped{8, 8, "", 32, 4, true};
  EXPECT_FALSE(Load(WriteDds(mipmapped)));
  EXPECT_EQ(texture->GetLastError(), "Mipmapped cubemaps are currently not supported");
  EXPECT_EQ(texture->GetType(), TEXTURE_KIND_NONE);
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
  std::vector<uint8_t> lyingSize = WriteDds({4, 4, "DXT1"});
  lyingSize[16] = 0x00, lyingSize[17] = 0x10;  // width 4096 with 4 x 4 bytes behind it
  const Case cases[] = {
      {"not dds", notDds, "Not a DDS file"},
      {"empty", {}, "Not a DDS file"},
      {"short level", shortFile, "Unexpected end of file."},
      {"short header", shortHeader, "Unexpected end of file."},
      {"16-bit rgb", WriteDds({4, 4, "", 16}), "Unimplemented DDS format"},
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
