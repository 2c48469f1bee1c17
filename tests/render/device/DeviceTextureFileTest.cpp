// Texture files to and from device textures on the recording backend: decoding
// through the codecs (whole rows into 32-bit textures, pixel by pixel into
// others), ".dds" files through the device texture's own reader, every error
// text with nothing left made, and saving a rectangle through a saving codec.
#include <memory>
#include <string>
#include <vector>

#include "DdsTestWriter.h"
#include "RenderDeviceFixture.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceTextureFile.h"
#include "render/device/RenderFormats.h"
#include "resources/ImageFile.h"

using namespace platform;

namespace {

// Colours whose nibbles repeat survive a 4-bit format unchanged, so both
// decoding paths must give the same pixels.
constexpr uint32_t kColours[] = {0xFF112233, 0x88AABBCC, 0xFF00FF00, 0x44556677};

struct Picture {
  int width, height;
  static uint32 Colour(int x, int y, void*) { return kColours[(x + 2 * y) % 4]; }
};

class DeviceTextureFileTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceTextureHooks();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    liveBefore = DeviceTexture::LiveCount();
  }
  void TearDown() override {
    delete fileSystem;
    RenderDeviceTest::TearDown();
  }

  // A picture of width x height saved through the codec of the path's extension.
  void WritePicture(const char* path, int width, int height) {
    ASSERT_TRUE(SaveImageFile(temp.Path(path).c_str(), width, height, nullptr, &Picture::Colour)) << path;
  }
  std::unique_ptr<DeviceTexture> Decode(const char* path, std::string& error, unsigned usage = 0) {
    return std::unique_ptr<DeviceTexture>(DecodeTexture(path, FORMAT_A8R8G8B8, TEXTURE_KIND_2D, usage, error));
  }
  std::vector<uint32_t> Pixels(DeviceTexture* texture, int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(texture->Lock(TEXTURE_LOCK_READ, 0));
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column) pixels.push_back(texture->GetPixel(column, row));
    texture->Lock(TEXTURE_UNLOCKED, 0);
    return pixels;
  }
  static std::vector<uint32_t> Expected(int x, int y, int width, int height, bool opaque) {
    std::vector<uint32_t> pixels;
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column)
        pixels.push_back(Picture::Colour(column, row, nullptr) | (opaque ? 0xFF000000 : 0));
    return pixels;
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  size_t liveBefore = 0;
};

TEST_F(DeviceTextureFileTest, DecodesThroughTheCodecOfTheExtensionByRowsOrByPixels) {
  WritePicture("wall.bmp", 5, 3);
  WritePicture("Leaf.PNG", 5, 3);
  struct Case {
    const char* path;
    bool opaque;  // BMP files keep no alpha
  };
  const Case cases[] = {{"wall.bmp", true}, {"Leaf.PNG", false}};
  for (bool withoutArgb : {false, true}) {
    // Without A8R8G8B8 the texture falls back to a 16-bit format and takes its
    // pixels one by one.
    system->SetFormatAvailable(GfxFormat::A8R8G8B8, !withoutArgb);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (withoutArgb ? " pixel by pixel" : " by rows"));
      std::string error;
      auto texture = Decode(c.path, error);
      ASSERT_TRUE(texture) << error;
      EXPECT_EQ(error, "");
      EXPECT_EQ(texture->GetFormat(), withoutArgb ? FORMAT_A4R4G4B4 : FORMAT_A8R8G8B8);
      EXPECT_EQ(texture->GetType(), TEXTURE_KIND_2D);
      EXPECT_EQ(texture->GetSize(), int2(5, 3));
      EXPECT_EQ(texture->GetAllocatedSize(), int2(8, 4));
      EXPECT_EQ(Pixels(texture.get(), 0, 0, 5, 3), Expected(0, 0, 5, 3, c.opaque));
    }
  }
  system->SetFormatAvailable(GfxFormat::A8R8G8B8, true);
}

TEST_F(DeviceTextureFileTest, PassesTheUsageFlagsToTheNewTexture) {
  WritePicture("wall.png", 4, 4);
  std::string error;
  auto texture = Decode("wall.png", error, TEXTURE_FLAG_MIPMAPS_ALT);
  ASSERT_TRUE(texture) << error;
  EXPECT_EQ(texture->TestFlags(TEXTURE_FLAG_MIPMAPS_ALT), uint32_t(TEXTURE_FLAG_MIPMAPS_ALT));
}

TEST_F(DeviceTextureFileTest, NativeExtensionsGoToTheDeviceTexturesOwnReader) {
  DdsSpec spec;
  spec.width = 8;
  spec.height = 4;
  std::vector<uint8_t> dds = WriteDds(spec);
  temp.Write("sky.DDS", std::string(dds.begin(), dds.end()));
  std::string error;
  auto texture = Decode("sky.DDS", error);
  ASSERT_TRUE(texture) << error;
  EXPECT_EQ(texture->GetSize(), int2(8, 4));
  EXPECT_EQ(texture->GetFormat(), FORMAT_A8R8G8B8);
}

TEST_F(DeviceTextureFileTest, FailuresNameTheirCauseAndLeaveNoTexture) {
  WritePicture("good.bmp", 4, 4);
  WritePicture("cut.bmp", 4, 4);
  std::string whole = temp.Read("cut.bmp");
  temp.Write("cut.bmp", whole.substr(0, whole.size() - 20));
  temp.Write("junk.png", "not a picture");
  temp.Write("junk.dds", "not a surface either");
  temp.Write("image.tga", "targa");
  struct Case {
    const char* path;
    const char* failNext;  // a device call that fails once
    const char* error;
  };
  const Case cases[] = {
      {"image.tga", nullptr, "Unknown format"},
      {"missing.bmp", nullptr, "Invalid texture"},
      {"junk.png", nullptr, "Invalid texture"},
      {"good.bmp", "CreateTexture", "Failed to create texture"},
      {"good.bmp", "LockRect", "Load error"},
      {"cut.bmp", nullptr, "Load error"},
      {"junk.dds", nullptr, "Not a DDS file"},
      {"missing.dds", nullptr, "Not a DDS file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.failNext ? c.failNext : ""));
    if (c.failNext) system->FailNextCall(c.failNext, GfxResult::OutOfVideoMemory);
    std::string error;
    EXPECT_EQ(DecodeTexture(c.path, FORMAT_A8R8G8B8, TEXTURE_KIND_2D, 0, error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(DeviceTexture::LiveCount(), liveBefore);
  }
}

TEST_F(DeviceTextureFileTest, SavesARectangleThroughTheFirstCodecThatSaves) {
  WritePicture("source.png", 6, 5);
  std::string error;
  auto texture = Decode("source.png", error);
  ASSERT_TRUE(texture) << error;

  ASSERT_TRUE(SaveTextureToFile(temp.Path("part.BMP").c_str(), texture.get(), 1, 2, 3, 2));
  EXPECT_EQ(temp.Read("part.BMP").substr(0, 2), "BM");
  auto part = Decode("part.BMP", error);
  ASSERT_TRUE(part) << error;
  EXPECT_EQ(part->GetSize(), int2(3, 2));
  EXPECT_EQ(Pixels(part.get(), 0, 0, 3, 2), Expected(1, 2, 3, 2, true));

  ASSERT_TRUE(SaveTextureToFile(temp.Path("copy.png").c_str(), texture.get(), 0, 0, 6, 5));
  auto copy = Decode("copy.png", error);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(Pixels(copy.get(), 0, 0, 6, 5), Expected(0, 0, 6, 5, false));
}

TEST_F(DeviceTextureFileTest, SavingFailsWithoutACodecOrAReadableTexture) {
  WritePicture("source.png", 4, 4);
  std::string error;
  auto texture = Decode("source.png", error);
  ASSERT_TRUE(texture) << error;
  temp.Write("kept.bmp", "old bytes");

  EXPECT_FALSE(SaveTextureToFile(temp.Path("photo.jpg").c_str(), texture.get(), 0, 0, 4, 4));
  EXPECT_EQ(temp.Read("photo.jpg"), "<missing>");
  EXPECT_FALSE(SaveTextureToFile(temp.Path("kept.bmp").c_str(), nullptr, 0, 0, 4, 4));

  system->FailNextCall("LockRect", GfxResult::InvalidCall);
  EXPECT_FALSE(SaveTextureToFile(temp.Path("kept.bmp").c_str(), texture.get(), 0, 0, 4, 4));
  std::unique_ptr<DeviceTexture> empty(device->CreateTexture());
  EXPECT_FALSE(SaveTextureToFile(temp.Path("kept.bmp").c_str(), empty.get(), 0, 0, 4, 4));
  EXPECT_EQ(temp.Read("kept.bmp"), "old bytes");
}

}  // namespace
