// PNG files: round trips with and without alpha, the decoded pixels kept for
// the file they belong to (pointer and size), and damaged files.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageTestHelpers.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/MemoryWriter.h"
#include "resources/PngCodec.h"

namespace {

PixelGrid Gradient(int width, int height, uint32 alpha) {
  PixelGrid grid(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grid.pixels[size_t(y * width + x)] = alpha << 24 | uint32(x * 7) << 16 | uint32(y * 11) << 8 | uint32(x ^ y);
  return grid;
}

std::string SavePng(PixelGrid& grid) {
  PngCodec codec;
  MemoryWriter writer(1 << 20);
  int written = codec.Save(&writer, grid.width, grid.height, 24, 0, &grid, &PixelGrid::Supply);
  EXPECT_GT(written, 0);
  EXPECT_EQ(written, writer.GetPosition());
  return std::string(writer.GetData(), size_t(writer.GetPosition()));
}

// An RGB file without alpha, straight from LodePNG.
std::string EncodeRgb(int width, int height, unsigned char value) {
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3, value);
  unsigned char* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(lodepng_encode24(&out, &size, rgb.data(), unsigned(width), unsigned(height)), 0u);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// A file of the given colour type and depth (a full palette for palette
// files; for RGB with a colour key, the key on the first pixel), its raw bytes
// a pattern of every value; interlaced when asked.
std::string EncodeColourType(LodePNGColorType type, unsigned depth, bool key, bool interlaced, int width,
                             int height) {
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.auto_convert = 0;
  state.info_png.interlace_method = interlaced ? 1 : 0;
  for (LodePNGColorMode* mode : {&state.info_raw, &state.info_png.color}) {
    mode->colortype = type;
    mode->bitdepth = depth;
    if (type == LCT_PALETTE) {
      for (unsigned i = 0; i < (1u << depth); ++i)
        lodepng_palette_add(mode, uint8(i * 37), uint8(i * 91), uint8(255 - i), uint8(i * 13 + 7));
    }
    if (key) {
      mode->key_defined = 1;
      mode->key_r = 0x10;
      mode->key_g = 0x20;
      mode->key_b = 0x30;
    }
  }
  std::vector<unsigned char> raw(lodepng_get_raw_size(unsigned(width), unsigned(height), &state.info_raw));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8(i * 29 + i / 7);
  if (key) {
    raw[0] = 0x10;
    raw[1] = 0x20;
    raw[2] = 0x30;
  }
  unsigned char* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(lodepng_encode(&out, &size, raw.data(), unsigned(width), unsigned(height), &state), 0u);
  lodepng_state_cleanup(&state);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace

TEST(PngCodec, EveryColourTypeDecodesToLodePngsRgba) {
  struct Case {
    LodePNGColorType type;
    unsigned depth;
    bool key;
    bool interlaced = false;
  };
  const Case cases[] = {{LCT_GREY, 1, false},       {LCT_GREY, 4, false},    {LCT_GREY, 8, false},
                        {LCT_GREY, 16, false},      {LCT_GREY_ALPHA, 8, false}, {LCT_GREY_ALPHA, 16, false},
                        {LCT_PALETTE, 2, false},    {LCT_PALETTE, 8, false}, {LCT_RGB, 8, false},
                        {LCT_RGB, 8, true},         {LCT_RGB, 16, false},    {LCT_RGBA, 8, false},
                        {LCT_RGBA, 16, false},      {LCT_RGB, 8, false, true}, {LCT_PALETTE, 2, false, true}};
  constexpr int kWidth = 13, kHeight = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour type " << int(c.type) << ", " << c.depth << " bits, key " << c.key
                                    << ", interlaced " << c.interlaced);
    const std::string bytes = EncodeColourType(c.type, c.depth, c.key, c.interlaced, kWidth, kHeight);
    unsigned char* rgba = nullptr;
    unsigned width = 0, height = 0;
    ASSERT_EQ(lodepng_decode32(&rgba, &width, &height, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size()),
              0u);
    std::vector<uint32> expected;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
      const unsigned char* p = rgba + 4 * i;
      expected.push_back(uint32(p[3]) << 24 | uint32(p[0]) << 16 | uint32(p[1]) << 8 | p[2]);
    }
    std::free(rgba);
    if (c.key) {
      EXPECT_EQ(expected[0] >> 24, 0u);
    }
    PngCodec codec;
    const bool alpha = c.type == LCT_GREY_ALPHA || c.type == LCT_RGBA;
    EXPECT_EQ(codec.GetTextureFormat(bytes.data(), int(bytes.size())).bits, alpha ? 32 : 24);
    // Through the pixel callback and through whole rows.
    PixelGrid decoded(kWidth, kHeight);
    ASSERT_TRUE(codec.Load(bytes.data(), int(bytes.size()), &decoded, &PixelGrid::Receive));
    EXPECT_EQ(decoded.pixels, expected);
    std::vector<uint32> target(expected.size());
    ImagePixelRows rows{reinterpret_cast<uint8*>(target.data()), kWidth * 4, kWidth, kHeight};
    ASSERT_TRUE(codec.Load(bytes.data(), int(bytes.size()), &rows, StoreImagePixel));
    EXPECT_EQ(target, expected);
  }
}

TEST(PngCodec, RoundTripsColourAndAlpha) {
  PixelGrid grid = Gradient(9, 6, 0x80);
  grid.pixels[0] = 0x00FFFFFF;  // fully transparent
  std::string bytes = SavePng(grid);
  PngCodec codec;
  TextureFormat format = codec.GetTextureFormat(bytes.data(), int(bytes.size()));
  EXPECT_EQ(format.width, 9);
  EXPECT_EQ(format.height, 6);
  EXPECT_EQ(format.bits, 32);
  EXPECT_EQ(format.flag, 0);
  PixelGrid decoded(9, 6);
  ASSERT_TRUE(codec.Load(bytes.data(), int(bytes.size()), &decoded, &PixelGrid::Receive));
  EXPECT_EQ(decoded.pixels, grid.pixels);
  EXPECT_EQ(decoded.delivered, 54);
}

TEST(PngCodec, FilesWithoutAlphaAreTwentyFourBit) {
  std::string bytes = EncodeRgb(3, 2, 0x40);
  PngCodec codec;
  TextureFormat format = codec.GetTextureFormat(bytes.data(), int(bytes.size()));
  EXPECT_EQ(format.bits, 24);
  PixelGrid decoded(3, 2);
  ASSERT_TRUE(codec.Load(bytes.data(), int(bytes.size()), &decoded, &PixelGrid::Receive));
  EXPECT_EQ(decoded.pixels, std::vector<uint32>(6, 0xFF404040));
}

TEST(PngCodec, DecodesOnceForOnePointerAndSize) {
  PixelGrid grid = Gradient(4, 4, 0xFF);
  std::string buffer = SavePng(grid);
  PngCodec codec;
  codec.GetTextureFormat(buffer.data(), int(buffer.size()));
  // Load must hand out the pixels decoded above, not decode again: bytes
  // damaged in place would fail a second decoding.
  std::fill(buffer.begin(), buffer.end(), '\0');
  PixelGrid decoded(4, 4);
  ASSERT_TRUE(codec.Load(buffer.data(), int(buffer.size()), &decoded, &PixelGrid::Receive));
  EXPECT_EQ(decoded.pixels, grid.pixels);
}

TEST(PngCodec, ANewFileInTheSameBufferIsDecodedAgain) {
  PixelGrid small = Gradient(2, 2, 0xFF);
  PixelGrid large = Gradient(5, 3, 0xFF);
  std::string first = SavePng(small);
  std::string second = SavePng(large);
  ASSERT_NE(first.size(), second.size());
  std::string buffer = first;
  buffer.reserve(second.size());
  const char* address = buffer.data();
  PngCodec codec;
  codec.GetTextureFormat(address, int(buffer.size()));
  buffer = second;
  ASSERT_EQ(buffer.data(), address);
  PixelGrid decoded(5, 3);
  ASSERT_TRUE(codec.Load(address, int(buffer.size()), &decoded, &PixelGrid::Receive));
  EXPECT_EQ(decoded.pixels, large.pixels);
  EXPECT_EQ(decoded.outside, 0);
}

TEST(PngCodec, RefusesWhatLodePngRejectsAndOversizedHeaders) {
  LogRecorder log;
  PixelGrid grid = Gradient(2, 2, 0xFF);
  std::string good = SavePng(grid);
  // IHDR data starts at 16; width then height, big-endian; the chunk's CRC is made again.
  std::string huge = good;
  huge[16] = 0;
  huge[17] = 0;
  huge[18] = char(0x40);
  huge[19] = 1;  // 16385
  lodepng_chunk_generate_crc(reinterpret_cast<unsigned char*>(&huge[8]));
  // The image data's Adler-32 (its last four bytes) damaged, the chunk's CRC made again.
  std::string badChecksum = good;
  const size_t idat = badChecksum.find("IDAT") - 4;
  auto* chunk = reinterpret_cast<unsigned char*>(&badChecksum[idat]);
  badChecksum[idat + 8 + lodepng_chunk_length(chunk) - 1] ^= 0x5A;
  lodepng_chunk_generate_crc(chunk);
  std::vector<std::pair<const char*, std::string>> files = {{"Empty", ""},
                                                            {"NotPng", "not a png at all"},
                                                            {"Cut", good.substr(0, good.size() / 2)},
                                                            {"WidthTooLarge", huge},
                                                            {"BadChecksum", badChecksum}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    PngCodec codec;
    TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
    EXPECT_EQ(format.width, 0);
    EXPECT_EQ(format.height, 0);
    EXPECT_EQ(format.bits, 0);
    PixelGrid decoded(2, 2);
    EXPECT_FALSE(codec.Load(buffer.data(), int(buffer.size()), &decoded, &PixelGrid::Receive));
    EXPECT_EQ(decoded.delivered, 0);
  }
  EXPECT_TRUE(log.Contains("more than 16384 a side"));
}

TEST(PngCodec, SurvivesEveryMutation) {
  LogRecorder quiet;
  PixelGrid grid = Gradient(3, 3, 0x7F);
  mutation::ForEachMutation(SavePng(grid), [&](const std::string& broken) {
    std::vector<char> buffer(broken.begin(), broken.end());
    PngCodec codec;
    TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
    PixelGrid decoded = PixelGrid::BoundsOnly(format.width, format.height);
    codec.Load(buffer.data(), int(buffer.size()), &decoded, &PixelGrid::Receive);
    ASSERT_EQ(decoded.outside, 0);
  });
}
