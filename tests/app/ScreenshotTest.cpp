// TakeScreenshot over the main-loop fixture's recording render device: the
// back buffer, cut to the client size, saved as the next numbered file and
// read back by the BMP codec; the wait cursor shows meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainLoopFixture.h"
#include "app/EditorState.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "render/device/DeviceObjectKinds.h"
#include "resources/ImageCodec.h"

namespace {

class ScreenshotTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    InstallDeviceObjectKinds();
    fileSystem = FileSystem::Create();
    std::string root = temp.Path("");
    root.pop_back();
    fileSystem->SetBasePath(root.c_str());
    SetScreenshotFolder(root.c_str());
  }
  void TearDown() override {
    SetScreenshotFolder(".");
    delete fileSystem;
    MainLoopTest::TearDown();
  }

  struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
  };
  static void Store(int x, int y, uint32 colour, void* user) {
    auto* image = static_cast<Image*>(user);
    image->pixels[size_t(y * image->width + x)] = colour;
  }
  Image ReadBmp(const std::string& name) {
    std::string bytes = temp.Read(name);
    ImageCodec* codec = FindImageCodec("bmp", false);
    Image image;
    TextureFormat format = codec->GetTextureFormat(bytes.data(), int(bytes.size()));
    image.width = format.width;
    image.height = format.height;
    image.pixels.assign(size_t(image.width * image.height), 0);
    EXPECT_TRUE(codec->Load(bytes.data(), int(bytes.size()), &image, &Store));
    return image;
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

}  // namespace

TEST_F(ScreenshotTest, TheClearedBackBufferIsSavedAsTheNextNumberedBmp) {
  platform->clientSize = int2(8, 6);
  temp.Write("Screenshots/screenshot0001.bmp", "taken before");
  ASSERT_TRUE(device->BeginScene());
  ASSERT_TRUE(device->Clear(CLEAR_TARGET, 0xFF3366CC));
  device->EndScene();
  LogRecorder log;
  TakeScreenshot("bmp");
  std::string path = temp.Path("Screenshots/screenshot0002.bmp");
  EXPECT_TRUE(log.Contains(("Screenshot saved as " + path).c_str()));
  Image image = ReadBmp("Screenshots/screenshot0002.bmp");
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 6);
  for (uint32_t pixel : image.pixels) EXPECT_EQ(pixel & 0xFFFFFF, 0x3366CCu);
  EXPECT_EQ(platform->GetCursorShape(), PLATFORM_CURSOR_ARROW);  // restored
  // The desktop showed the wait cursor while the file was written.
  EXPECT_EQ(backend.CountCalls("SetSystemCursor 32514"), 1);
  EXPECT_EQ(backend.systemCursor, platform::kSystemCursorArrow);
  EXPECT_EQ(temp.Read("Screenshots/screenshot0001.bmp"), "taken before");
}

TEST_F(ScreenshotTest, WithoutABackBufferOnlyTheFailureIsLogged) {
  device.reset();
  LogRecorder log;
  TakeScreenshot("bmp");
  EXPECT_TRUE(log.Contains("Screenshort failed - could not retrieve back-buffer."));
  EXPECT_EQ(temp.Read("Screenshots/screenshot0001.bmp"), "<missing>");
  EXPECT_EQ(platform->GetCursorShape(), PLATFORM_CURSOR_ARROW);
}
