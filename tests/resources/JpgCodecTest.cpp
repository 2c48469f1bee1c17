// JPEG files made in the test with libjpeg's compressor: colour and grayscale
// decode, CMYK is refused, the two calls must see one file, and libjpeg's
// errors and warnings come back to the codec and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageTestHelpers.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "resources/JpgCodec.h"

namespace {

// Four solid 8 x 8 blocks, which survive compression almost unchanged.
PixelGrid Blocks() {
  PixelGrid grid(16, 16);
  const uint32 colours[4] = {0xFFE01010, 0xFF10E010, 0xFF1010E0, 0xFFF0F0F0};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) grid.pixels[size_t(y * 16 + x)] = colours[(y / 8) * 2 + x / 8];
  return grid;
}

bool Near(uint32 a, uint32 b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

struct DecodedJpg {
  TextureFormat format;
  bool loaded = false;
  PixelGrid grid;
};
DecodedJpg DecodeJpg(JpgCodec& codec, const std::string& bytes) {
  DecodedJpg result;
  result.format = codec.GetTextureFormat(bytes.data(), int(bytes.size()));
  result.grid = PixelGrid(result.format.width, result.format.height);
  result.loaded = codec.Load(bytes.data(), int(bytes.size()), &result.grid, &PixelGrid::Receive);
  return result;
}

// The offset of the first start-of-frame segment's marker.
size_t FrameMarker(const std::string& bytes) { return bytes.find("\xFF\xC0"); }

}  // namespace

TEST(JpgCodec, DecodesColour) {
  PixelGrid source = Blocks();
  JpgCodec codec;
  DecodedJpg decoded = DecodeJpg(codec, MakeJpeg(source, JpegInput::RGB));
  ASSERT_TRUE(decoded.loaded);
  EXPECT_EQ(decoded.format.width, 16);
  EXPECT_EQ(decoded.format.height, 16);
  EXPECT_EQ(decoded.format.bits, 32);
  EXPECT_EQ(decoded.format.flag, 0);
  EXPECT_EQ(decoded.grid.delivered, 256);
  // Chroma is subsampled and smoothed across block edges: compare the insides.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (x % 8 < 2 || x % 8 >= 6 || y % 8 < 2 || y % 8 >= 6) continue;
      ASSERT_TRUE(Near(decoded.grid.At(x, y), source.At(x, y), 8))
          << x << "," << y << ": " << std::hex << decoded.grid.At(x, y) << " for " << source.At(x, y);
    }
}

TEST(JpgCodec, DecodesGrayscaleAsRgb) {
  PixelGrid source(8, 4);
  for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = i < 16 ? 0x20 : 0xC0;
  JpgCodec codec;
  DecodedJpg decoded = DecodeJpg(codec, MakeJpeg(source, JpegInput::GRAY));
  ASSERT_TRUE(decoded.loaded);
  EXPECT_EQ(decoded.format.width, 8);
  EXPECT_EQ(decoded.format.height, 4);
  for (size_t i = 0; i < source.pixels.size(); ++i) {
    uint32 gray = source.pixels[i] & 0xFF;
    ASSERT_TRUE(Near(decoded.grid.pixels[i], 0xFF000000u | gray * 0x010101u, 6))
        << i << ": " << std::hex << decoded.grid.pixels[i];
  }
}

TEST(JpgCodec, RefusesCmykWhenLoading) {
  PixelGrid source(8, 8, 0x10203040);
  JpgCodec codec;
  LogRecorder log;
  DecodedJpg decoded = DecodeJpg(codec, MakeJpeg(source, JpegInput::CMYK));
  EXPECT_EQ(decoded.format.width, 8);
  EXPECT_FALSE(decoded.loaded);
  EXPECT_EQ(decoded.grid.delivered, 0);
  EXPECT_TRUE(log.Contains("components is not supported"));
}

TEST(JpgCodec, LoadRefusesAnotherSizeThanTheHeaderQuery) {
  PixelGrid wide(16, 8, 0xFF808080);
  PixelGrid square(8, 8, 0xFF808080);
  std::string first = MakeJpeg(wide, JpegInput::RGB);
  std::string second = MakeJpeg(square, JpegInput::RGB);
  JpgCodec codec;
  codec.GetTextureFormat(first.data(), int(first.size()));
  PixelGrid grid(16, 8);
  EXPECT_FALSE(codec.Load(second.data(), int(second.size()), &grid, &PixelGrid::Receive));
  EXPECT_STREQ(codec.GetError(),
               "JPG format did not match header info. Did you call GetTextureFormat() and Load() on the same file? "
               "NOTE: it is not thread-safe!");
  EXPECT_EQ(grid.delivered, 0);
  // The right file loads and clears the error.
  EXPECT_TRUE(codec.Load(first.data(), int(first.size()), &grid, &PixelGrid::Receive));
  EXPECT_STREQ(codec.GetError(), "");
}

TEST(JpgCodec, LibraryErrorsGiveAZeroFormatOrAFailedLoad) {
  LogRecorder log;
  std::string good = MakeJpeg(Blocks(), JpegInput::RGB);
  size_t frame = FrameMarker(good);
  ASSERT_NE(frame, std::string::npos);
  // Height at +5, width at +7, big-endian.
  std::string huge = good;
  huge[frame + 7] = char(0x40);
  huge[frame + 8] = 1;  // 16385
  std::vector<std::pair<const char*, std::string>> files = {{"Empty", ""},
                                                            {"NotJpeg", "GIF89a and the rest"},
                                                            {"CutInFrameHeader", good.substr(0, frame + 6)},
                                                            {"WidthTooLarge", huge}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    JpgCodec codec;
    TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
    EXPECT_EQ(format.width, 0);
    EXPECT_EQ(format.height, 0);
    EXPECT_EQ(format.bits, 0);
    PixelGrid grid(16, 16);
    EXPECT_FALSE(codec.Load(buffer.data(), int(buffer.size()), &grid, &PixelGrid::Receive));
    EXPECT_EQ(grid.delivered, 0);
  }
  EXPECT_TRUE(log.Contains("JpgCodec: "));
  EXPECT_TRUE(log.Contains("more than 16384 a side"));

  // The header of a good file with the image data of none: Load meets the error.
  JpgCodec codec;
  codec.GetTextureFormat(good.data(), int(good.size()));
  std::string headerOnly = good.substr(0, good.find("\xFF\xDA"));
  PixelGrid grid(16, 16);
  EXPECT_FALSE(codec.Load(headerOnly.data(), int(headerOnly.size()), &grid, &PixelGrid::Receive));
}

TEST(JpgCodec, WarningsGoToTheLog) {
  // Image data cut short: libjpeg warns, fills the rest and goes on.
  std::string good = MakeJpeg(Blocks(), JpegInput::RGB);
  std::string cut = good.substr(0, good.find("\xFF\xDA") + 40);
  LogRecorder log;
  JpgCodec codec;
  DecodedJpg decoded = DecodeJpg(codec, cut);
  EXPECT_TRUE(decoded.loaded);
  EXPECT_EQ(decoded.grid.delivered, 256);
  EXPECT_TRUE(log.Contains("JpgCodec: warning: "));
}

TEST(JpgCodec, SurvivesEveryMutation) {
  LogRecorder quiet;
  PixelGrid source(8, 8, 0xFF336699);
  mutation::ForEachMutation(MakeJpeg(source, JpegInput::RGB, 50), [&](const std::string& broken) {
    std::vector<char> buffer(broken.begin(), broken.end());
    JpgCodec codec;
    TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
    PixelGrid decoded = PixelGrid::BoundsOnly(format.width, format.height);
    codec.Load(buffer.data(), int(buffer.size()), &decoded, &PixelGrid::Receive);
    ASSERT_EQ(decoded.outside, 0);
  });
}
