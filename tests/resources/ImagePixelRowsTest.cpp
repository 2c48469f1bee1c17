// Decoding into plain rows (StoreImagePixel): codecs fill whole rows at once,
// and the result must be the one a per-pixel callback gets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestHelpers.h"
#include "core/MemoryWriter.h"
#include "resources/BmpCodec.h"
#include "resources/JpgCodec.h"
#include "resources/PngCodec.h"

namespace {

PixelGrid Pattern(int width, int height) {
  PixelGrid grid(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grid.pixels[size_t(y * width + x)] = uint32(0x30 + x) << 24 | uint32(x * 9) << 16 | uint32(y * 13) << 8 | 0x5A;
  return grid;
}

std::string Saved(ImageCodec& codec, PixelGrid& grid) {
  MemoryWriter writer(1 << 16);
  codec.Save(&writer, grid.width, grid.height, 24, 0, &grid, &PixelGrid::Supply);
  return std::string(writer.GetData(), size_t(writer.GetPosition()));
}

struct CodecCase {
  const char* name;
  std::unique_ptr<ImageCodec> codec;
  std::string file;
};

}  // namespace

TEST(ImagePixelRows, RowsGetWhatThePixelCallbackGets) {
  PixelGrid source = Pattern(7, 5);
  std::vector<CodecCase> cases;
  cases.push_back({"bmp24", std::make_unique<BmpCodec>(), ""});
  cases.back().file = Saved(*cases.back().codec, source);
  std::vector<uint32> palette = {0x00102030, 0x00405060, 0x00708090};
  cases.push_back({"bmp8", std::make_unique<BmpCodec>(),
                   MakeBmp(Spec(3, 2, 8, 0, 3, palette, std::string("\2\1\0\0\0\1\2\0", 8)))});
  cases.push_back({"bmp32", std::make_unique<BmpCodec>(),
                   MakeBmp(Spec(2, 1, 32, 0, 0, {}, std::string("\1\2\3\4\5\6\7\x80", 8)))});
  cases.push_back({"png", std::make_unique<PngCodec>(), ""});
  cases.back().file = Saved(*cases.back().codec, source);
  cases.push_back({"jpg", std::make_unique<JpgCodec>(), MakeJpeg(source, JpegInput::RGB)});
  // Several rows of 16 x 16 blocks, the last one partly filled: rows the
  // library hands over several at a time.
  cases.push_back({"jpg tall", std::make_unique<JpgCodec>(), MakeJpeg(Pattern(9, 37), JpegInput::RGB)});
  for (CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageCodec& codec = *c.codec;
    TextureFormat format = codec.GetTextureFormat(c.file.data(), int(c.file.size()));
    ASSERT_GT(format.width, 0);
    PixelGrid byPixel(format.width, format.height);
    ASSERT_TRUE(codec.Load(c.file.data(), int(c.file.size()), &byPixel, &PixelGrid::Receive));

    // Rows wider than the image, with a pitch of their own; the margin stays untouched.
    const int pitchWords = format.width + 3;
    std::vector<uint32> buffer(size_t(pitchWords) * size_t(format.height + 1), 0x12345678);
    ImagePixelRows rows{reinterpret_cast<uint8*>(buffer.data()), pitchWords * 4, pitchWords, format.height + 1};
    ASSERT_TRUE(codec.Load(c.file.data(), int(c.file.size()), &rows, StoreImagePixel));
    for (int y = 0; y <= format.height; ++y)
      for (int x = 0; x < pitchWords; ++x) {
        uint32 expected = x < format.width && y < format.height ? byPixel.At(x, y) : 0x12345678;
        ASSERT_EQ(buffer[size_t(y * pitchWords + x)], expected) << x << "," << y;
      }

    // Rows smaller than the image take what fits.
    std::vector<uint32> small(1, 0);
    ImagePixelRows corner{reinterpret_cast<uint8*>(small.data()), 4, 1, 1};
    ASSERT_TRUE(codec.Load(c.file.data(), int(c.file.size()), &corner, StoreImagePixel));
    EXPECT_EQ(small[0], byPixel.At(0, 0));
  }
}
