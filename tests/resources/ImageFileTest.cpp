// Texture files through the codec list: reading picks the codec by extension
// and reports the decoder's error texts; saving picks a codec that saves and
// never reports a file it did not write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "ImageTestHelpers.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "resources/ImageFile.h"

namespace {

class ImageFileTest : public FileSystemFixture {};

PixelGrid Checker(int width, int height) {
  PixelGrid grid(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid.pixels[size_t(y * width + x)] = (x + y) % 2 ? 0xFF102030 : 0xFFF0E0D0;
  return grid;
}

}  // namespace

TEST_F(ImageFileTest, ReadsAFileAndItsFormatThroughTheCodecOfItsExtension) {
  temp.Write("textures/wall.BMP", MakeBmp(Spec(2, 1, 24, 0, 0, {}, std::string("\1\2\3\4\5\6\0\0", 8))));
  ImageFile image;
  std::string error;
  ASSERT_TRUE(ReadImageFile("textures/wall.BMP", image, error)) << error;
  EXPECT_STREQ(image.codec->GetExtension(), "bmp");
  EXPECT_EQ(image.format.width, 2);
  EXPECT_EQ(image.format.height, 1);
  PixelGrid grid(2, 1);
  ASSERT_TRUE(image.Load(&grid, &PixelGrid::Receive));
  EXPECT_EQ(grid.pixels, (std::vector<uint32>{0xFF030201, 0xFF060504}));
}

TEST_F(ImageFileTest, ReportsTheDecoderErrorTexts) {
  LogRecorder log;
  temp.Write("bad.png", "not a png");
  temp.Write("empty.jpg", "");
  temp.Write("picture.tga", "anything");
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {{"picture.tga", "Unknown format"}, {"noextension", "Unknown format"},
                        {"missing.bmp", "Invalid texture"}, {"bad.png", "Invalid texture"},
                        {"empty.jpg", "Invalid texture"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageFile image;
    std::string error;
    EXPECT_FALSE(ReadImageFile(c.path, image, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(ImageFileTest, SavesWithTheFirstCodecThatCanSave) {
  PixelGrid grid = Checker(3, 2);
  EXPECT_FALSE(SaveImageFile("shot.jpg", 3, 2, &grid, &PixelGrid::Supply)) << "no codec saves JPEG";
  EXPECT_EQ(temp.Read("shot.jpg"), "<missing>");

  ASSERT_TRUE(SaveImageFile("shot.BMP", 3, 2, &grid, &PixelGrid::Supply));
  std::string bytes = temp.Read("shot.BMP");
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bytes.size(), 54u + 12 * 2);

  for (const char* path : {"shot.BMP", "shot.png"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(SaveImageFile(path, 3, 2, &grid, &PixelGrid::Supply));
    ImageFile image;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path, image, error)) << error;
    PixelGrid decoded(3, 2);
    ASSERT_TRUE(image.Load(&decoded, &PixelGrid::Receive));
    EXPECT_EQ(decoded.pixels, grid.pixels);
  }
}

TEST_F(ImageFileTest, AFailedSaveLeavesTheOldFileWhole) {
  LogRecorder log;
  PixelGrid grid = Checker(2, 2);
  temp.Write("keep.bmp", "old");
  EXPECT_FALSE(SaveImageFile("keep.bmp", 0, 2, &grid, &PixelGrid::Supply));
  EXPECT_FALSE(SaveImageFile("keep.bmp", 2, 16385, &grid, &PixelGrid::Supply));
  EXPECT_EQ(temp.Read("keep.bmp"), "old");
  EXPECT_FALSE(SaveImageFile("no/such/folder/shot.bmp", 2, 2, &grid, &PixelGrid::Supply));
}

TEST_F(ImageFileTest, ReportsAWriteTheSystemRefused) {
  LogRecorder log;
  PixelGrid grid = Checker(128, 128);
  temp.Write("big.bmp", "old");
  // Files may not grow past 1 KiB from here on (this test runs in its own process).
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{1024, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool saved = SaveImageFile("big.bmp", 128, 128, &grid, &PixelGrid::Supply);
  limit.rlim_cur = RLIM_INFINITY;
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_FALSE(saved);
  EXPECT_EQ(temp.Read("big.bmp"), "old");
  EXPECT_TRUE(log.Contains("big.bmp was not saved"));
}
