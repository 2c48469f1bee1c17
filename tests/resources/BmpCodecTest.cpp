// Bitmap files: the writer's exact bytes, the forms the reader must take
// (palettes, long info headers, both run-length kinds, alpha), and damaged
// files that must give their error without touching anything outside the
// buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestHelpers.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/MemoryWriter.h"
#include "resources/BmpCodec.h"
#include "resources/PngCodec.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(char(value));
  return out;
}

uint32 U32At(const std::string& bytes, size_t at) {
  return uint32(uint8(bytes[at])) | uint32(uint8(bytes[at + 1])) << 8 | uint32(uint8(bytes[at + 2])) << 16 |
         uint32(uint8(bytes[at + 3])) << 24;
}

std::string SaveBmp(PixelGrid& grid) {
  BmpCodec codec;
  MemoryWriter writer(1 << 20);
  int written = codec.Save(&writer, grid.width, grid.height, 24, 0, &grid, &PixelGrid::Supply);
  EXPECT_FALSE(writer.WasCut());
  EXPECT_EQ(written, writer.GetPosition());
  return std::string(writer.GetData(), size_t(writer.GetPosition()));
}

// Decodes bytes into a grid of the reported size.
struct Decoded {
  TextureFormat format;
  bool loaded = false;
  PixelGrid grid;
};
Decoded Decode(BmpCodec& codec, const std::string& bytes) {
  Decoded result;
  result.format = codec.GetTextureFormat(bytes.data(), int(bytes.size()));
  result.grid = PixelGrid(result.format.width, result.format.height, 0xDEADBEEF);
  result.loaded = codec.Load(bytes.data(), int(bytes.size()), &result.grid, &PixelGrid::Receive);
  return result;
}

}  // namespace

TEST(BmpCodec, SavesThreePixelWideRowsWithThreePaddingBytes) {
  PixelGrid grid(3, 2);
  grid.pixels = {0xFF112233, 0xFF445566, 0xFF778899,   // top row
                 0x00AABBCC, 0x80DDEEFF, 0xFF010203};  // bottom row, alpha dropped
  std::string bytes = SaveBmp(grid);

  std::string expected = Bytes({'B', 'M', 54 + 24, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Bottom row first, B G R per pixel, then 3 padding bytes.
  expected += Bytes({0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0});
  expected += Bytes({0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0});
  EXPECT_EQ(bytes, expected);
}

TEST(BmpCodec, SizeFieldsFollowTheRowSizeForEveryPadding) {
  for (int width = 1; width <= 5; ++width) {
    PixelGrid grid(width, 3, 0xFF000000);
    std::string bytes = SaveBmp(grid);
    uint32 rowSize = 3 * uint32(width) + uint32(width) % 4;
    EXPECT_EQ(rowSize % 4, 0u);
    EXPECT_EQ(bytes.size(), 54 + rowSize * 3) << width;
    EXPECT_EQ(U32At(bytes, 2), 54 + rowSize * 3) << "bfSize, width " << width;
    EXPECT_EQ(U32At(bytes, 34), rowSize * 3) << "biSizeImage, width " << width;
  }
}

TEST(BmpCodec, RoundTripsOpaquePixels) {
  PixelGrid grid(7, 5);
  for (size_t i = 0; i < grid.pixels.size(); ++i) grid.pixels[i] = 0xFF000000u | uint32(i * 0x010305);
  std::string bytes = SaveBmp(grid);
  BmpCodec codec;
  Decoded decoded = Decode(codec, bytes);
  ASSERT_TRUE(decoded.loaded);
  EXPECT_EQ(decoded.format.width, 7);
  EXPECT_EQ(decoded.format.height, 5);
  EXPECT_EQ(decoded.format.bits, 24);
  EXPECT_EQ(decoded.format.flag, 0);
  EXPECT_EQ(decoded.grid.pixels, grid.pixels);
  EXPECT_EQ(decoded.grid.delivered, 35);
}

TEST(BmpCodec, SaveReportsAStreamThatRefusesBytes) {
  PixelGrid grid(4, 4, 0xFF808080);
  BmpCodec codec;
  MemoryWriter tooSmall(60);
  LogRecorder log;
  EXPECT_EQ(codec.Save(&tooSmall, 4, 4, 24, 0, &grid, &PixelGrid::Supply), 0);
  EXPECT_TRUE(log.Contains("BmpCodec::Save"));
}

namespace {

struct BmpFixture {
  const char* name;
  BmpSpec spec;
  int flag;
  std::vector<uint32> expected;  // rows from the top
};

constexpr uint32 kOpaque = 0xFF000000;

std::vector<uint32> GreyPalette(int count) {
  std::vector<uint32> palette;
  for (int i = 0; i < count; ++i) palette.push_back(uint32(i) * 0x010101u);  // reserved byte 0
  return palette;
}

std::vector<BmpFixture> Fixtures() {
  std::vector<BmpFixture> fixtures;
  {
    // biClrUsed 0 means 2^8 entries; the last one must be read.
    BmpSpec spec = Spec(2, 1, 8, 0, 0, GreyPalette(256));
    spec.pixels = Bytes({255, 0, 0, 0});
    fixtures.push_back({"EightBitFullPalette", spec, 1, {kOpaque | 0xFFFFFF, kOpaque}});
  }
  {
    // A 108-byte info header puts the pixels at 122; its extra bytes must not be read as pixels.
    BmpSpec spec = WithInfoHeader(Spec(1, 1, 24), 108, 0x77);
    spec.pixels = Bytes({0x01, 0x02, 0x03, 0});
    fixtures.push_back({"LongInfoHeader", spec, 0, {0xFF030201}});
  }
  {
    // A colour table longer than the 256 entries kept: the pixels follow the whole table.
    BmpSpec spec = Spec(1, 1, 24, 0, 300, GreyPalette(300), Bytes({0x01, 0x02, 0x03, 0}));
    fixtures.push_back({"TableLongerThan256", spec, 0, {0xFF030201}});
  }
  {
    BmpSpec spec = Spec(2, 2, 24);
    spec.pixels = Bytes({1, 2, 3, 4, 5, 6, 0, 0,           // bottom row, 2 padding bytes
                         7, 8, 9, 10, 11, 12, 0, 0});     // top row
    fixtures.push_back({"TwentyFourBitBottomUp", spec, 0, {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}});
  }
  {
    BmpSpec spec = Spec(2, 1, 32);
    spec.pixels = Bytes({0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x80});
    fixtures.push_back({"ThirtyTwoBitAlpha", spec, 0, {0x40302010, 0x80030201}});
  }
  {
    // Start at the bottom-left; the delta (2, 1) skips 7 pixels of a 5-wide
    // image, written with entry 0; a run of entry 1 fills the rest.
    BmpSpec spec = Spec(5, 2, 8, 1, 0, GreyPalette(256));
    spec.palette[0] = 0x00ABCDEF;
    spec.palette[1] = 0x00111111;
    spec.pixels = Bytes({0, 2, 2, 1, 3, 1, 0, 0, 0, 1});
    uint32 zero = kOpaque | 0xABCDEF;
    uint32 one = kOpaque | 0x111111;
    fixtures.push_back({"RunLength8Delta", spec, 1, {zero, zero, one, one, one, zero, zero, zero, zero, zero}});
  }
  {
    // An odd absolute run is padded to a 16-bit boundary.
    BmpSpec spec = Spec(4, 1, 8, 1, 4, GreyPalette(4));
    spec.pixels = Bytes({0, 3, 1, 2, 3, 0, 1, 0, 0, 1});
    fixtures.push_back({"RunLength8AbsolutePadding", spec, 1, {kOpaque | 0x010101, kOpaque | 0x020202,
                                                              kOpaque | 0x030303, kOpaque}});
  }
  {
    // Bottom row: absolute 5 (3 data bytes, one padding byte); top row:
    // absolute 3 (2 data bytes, none) and an alternating run of 2.
    BmpSpec spec = Spec(5, 2, 4, 2, 0, GreyPalette(16));
    spec.pixels = Bytes({0, 5, 0x12, 0x34, 0x5F, 0xEE, 0, 0,  // bottom row, then end of line
                         0, 3, 0x67, 0x8F, 2, 0x9A, 0, 0, 0, 1});
    std::vector<uint32> expected;
    for (uint32 index : {6, 7, 8, 9, 10, 1, 2, 3, 4, 5}) expected.push_back(kOpaque | index * 0x010101u);
    fixtures.push_back({"RunLength4AbsolutePadding", spec, 1, expected});
  }
  return fixtures;
}

}  // namespace

TEST(BmpCodec, ReadsEveryFixtureForm) {
  for (const BmpFixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    BmpCodec codec;
    std::string bytes = MakeBmp(fixture.spec);
    Decoded decoded = Decode(codec, bytes);
    EXPECT_TRUE(decoded.loaded);
    EXPECT_EQ(decoded.format.width, fixture.spec.width);
    EXPECT_EQ(decoded.format.height, fixture.spec.height);
    EXPECT_EQ(decoded.format.bits, 24);
    EXPECT_EQ(decoded.format.flag, fixture.flag);
    EXPECT_EQ(decoded.grid.pixels, fixture.expected);
    EXPECT_EQ(decoded.grid.outside, 0);
    EXPECT_STREQ(codec.GetError(), "");
  }
}

TEST(BmpCodec, LoadReadsTheHeadersAgainForOtherBytes) {
  BmpSpec small = Spec(1, 1, 24);
  small.pixels = Bytes({1, 2, 3, 0});
  BmpSpec wide = Spec(2, 1, 24);
  wide.pixels = Bytes({4, 5, 6, 7, 8, 9, 0, 0});
  std::string first = MakeBmp(small);
  std::string second = MakeBmp(wide);
  // A new file read into the buffer of the last one: same address, other size.
  std::string buffer = first;
  buffer.reserve(second.size());
  const char* address = buffer.data();
  BmpCodec codec;
  codec.GetTextureFormat(address, int(buffer.size()));
  buffer = second;
  ASSERT_EQ(buffer.data(), address);
  PixelGrid grid(2, 1);
  EXPECT_TRUE(codec.Load(address, int(buffer.size()), &grid, &PixelGrid::Receive));
  EXPECT_EQ(grid.pixels, (std::vector<uint32>{0xFF060504, 0xFF090807}));
}

namespace {

// A picture as image tools write it, beside the same picture as it must read.
struct BmpVariant {
  const char* name;
  std::string bytes;
  PixelGrid picture;  // rows from the top
};

PixelGrid Picture(int width, int height, std::vector<uint32> rowsFromTop) {
  PixelGrid grid(width, height);
  grid.pixels = std::move(rowsFromTop);
  return grid;
}

std::string U16s(std::initializer_list<uint32> values) {
  std::string out;
  for (uint32 value : values) out += Bytes({int(value & 0xFF), int(value >> 8)});
  return out;
}
std::string U32s(std::initializer_list<uint32> values) {
  std::string out;
  for (uint32 value : values)
    out += Bytes({int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF), int(value >> 24)});
  return out;
}

// The 12-byte OS/2 core header: 16-bit sides, 3-byte palette entries.
std::string MakeCoreBmp(uint16 width, uint16 height, uint16 bitCount, const std::string& palette,
                        const std::string& pixels) {
  std::string out = "BM";
  uint32 dataStart = 14 + 12 + uint32(palette.size());
  out += U32s({dataStart + uint32(pixels.size()), 0, dataStart, 12});
  out += U16s({width, height, 1, bitCount});
  return out + palette + pixels;
}

std::vector<BmpVariant> Variants() {
  const uint32 red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF, black = 0xFF000000;
  std::vector<BmpVariant> variants;
  {
    // Ten one-bit pixels take two bytes a row, most significant bit first.
    BmpSpec spec = Spec(10, 2, 1, 0, 0, {0x00000000, 0x00FFFFFF});
    spec.pixels = Bytes({0b10000000, 0b01000000, 0, 0,    // bottom row
                         0b01111111, 0b11000000, 0, 0});  // top row
    std::vector<uint32> top(10, white), bottom(10, black);
    top[0] = black;
    bottom[0] = white;
    bottom[9] = white;
    top.insert(top.end(), bottom.begin(), bottom.end());
    variants.push_back({"OneBit", MakeBmp(spec), Picture(10, 2, top)});
  }
  {
    // Uncompressed four bits with three palette entries, fewer than the depth allows.
    BmpSpec spec = Spec(3, 1, 4, 0, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, Bytes({0x21, 0x00, 0, 0}));
    variants.push_back({"FourBitShortPalette", MakeBmp(spec), Picture(3, 1, {red, green, blue})});
  }
  {
    // Eight bits, biClrUsed 0, but the data offset leaves room for two entries only.
    BmpSpec spec = Spec(2, 1, 8, 0, 0, {0x00FF0000, 0x0000FF00}, Bytes({1, 0, 0, 0}));
    variants.push_back({"EightBitPaletteCutByOffset", MakeBmp(spec), Picture(2, 1, {green, red})});
  }
  {
    // 5-5-5 by default; the top bit is unused; 16 of 31 is 132 of 255.
    BmpSpec spec = Spec(4, 1, 16, 0, 0, {}, U16s({0x7C00, 0x83E0, 0x001F, 0x4210}));
    variants.push_back({"SixteenBit555", MakeBmp(spec), Picture(4, 1, {red, green, blue, 0xFF848484})});
  }
  {
    // 5-6-5 through BI_BITFIELDS, the masks behind a 40-byte header; 32 of 63 is 130.
    BmpSpec spec = Spec(3, 1, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, U16s({0xF800, 0x07E0, 0x8410, 0}));
    variants.push_back({"SixteenBit565", MakeBmp(spec), Picture(3, 1, {red, green, 0xFF848284})});
  }
  {
    // 4-4-4-4 with alpha: the masks inside a 108-byte header.
    BmpSpec spec = WithInfoHeader(Spec(2, 1, 16, 3), 108, 0);
    spec.pixels = U16s({0x8F00, 0xF00F});
    std::string bytes = MakeBmp(spec);
    bytes.replace(54, 16, U32s({0x0F00, 0x00F0, 0x000F, 0xF000}));
    variants.push_back({"SixteenBit4444InHeader", bytes, Picture(2, 1, {0x88FF0000, 0xFF0000FF})});
  }
  {
    // Red in the low byte, blue in the third: no alpha mask, so opaque.
    BmpSpec spec = Spec(2, 1, 32, 3, 0, {0x000000FF, 0x0000FF00, 0x00FF0000}, U32s({0xAA0000FF, 0x55FF0000}));
    variants.push_back({"ThirtyTwoBitMasksABGR", MakeBmp(spec), Picture(2, 1, {red, blue})});
  }
  {
    // 10-10-10-2 with its alpha mask behind the header (BI_ALPHABITFIELDS).
    BmpSpec spec = Spec(2, 1, 32, 6, 0, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                        U32s({0xFFF80000, 0x400003FF}));
    variants.push_back({"ThirtyTwoBit1010102", MakeBmp(spec), Picture(2, 1, {0xFFFF8000, 0x550000FF})});
  }
  {
    // BI_RGB leaves the fourth byte unused: all zero reads opaque.
    BmpSpec spec = Spec(2, 1, 32, 0, 0, {}, U32s({0x00FF0000, 0x000000FF}));
    variants.push_back({"ThirtyTwoBitUnusedAlpha", MakeBmp(spec), Picture(2, 1, {red, blue})});
  }
  {
    BmpSpec spec = Spec(2, -2, 24);
    spec.pixels = Bytes({0, 0, 255, 0, 255, 0, 0, 0,     // top row
                         255, 0, 0, 255, 255, 255, 0, 0});  // bottom row
    variants.push_back({"TopDown24", MakeBmp(spec), Picture(2, 2, {red, green, blue, white})});
  }
  {
    BmpSpec spec = Spec(1, -3, 8, 0, 2, {0x00FF0000, 0x000000FF}, Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    variants.push_back({"TopDownPalette", MakeBmp(spec), Picture(1, 3, {red, blue, red})});
  }
  {
    // OS/2: a 12-byte header and B, G, R palette entries; four-bit indices.
    std::string palette = Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0});
    std::string bytes =
        MakeCoreBmp(3, 2, 4, palette + std::string(13 * 3, '\0'), Bytes({0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0}));
    variants.push_back({"CoreHeader", bytes, Picture(3, 2, {blue, green, red, red, green, blue})});
  }
  {
    // A gap between the header and the pixels, skipped by the data offset.
    BmpSpec spec = Spec(1, 1, 24);
    spec.pixels = "gap!" + Bytes({0, 0, 255, 0});
    std::string bytes = MakeBmp(spec);
    bytes.replace(10, 4, U32s({54 + 4}));
    variants.push_back({"DataOffsetPastGap", bytes, Picture(1, 1, {red})});
  }
  return variants;
}

// The picture through PNG: what any other tool stores for the same pixels.
PixelGrid ThroughPng(PixelGrid picture) {
  PngCodec codec;
  MemoryWriter writer(1 << 16);
  codec.Save(&writer, picture.width, picture.height, 32, 0, &picture, &PixelGrid::Supply);
  std::string png(writer.GetData(), size_t(writer.GetPosition()));
  TextureFormat format = codec.GetTextureFormat(png.data(), int(png.size()));
  PixelGrid decoded(format.width, format.height);
  EXPECT_TRUE(codec.Load(png.data(), int(png.size()), &decoded, &PixelGrid::Receive));
  return decoded;
}

}  // namespace

TEST(BmpCodec, ReadsWhatImageToolsWriteAsTheSamePictureStoredAsPng) {
  for (const BmpVariant& variant : Variants()) {
    SCOPED_TRACE(variant.name);
    BmpCodec codec;
    std::vector<char> buffer(variant.bytes.begin(), variant.bytes.end());
    Decoded decoded = Decode(codec, std::string(buffer.begin(), buffer.end()));
    ASSERT_TRUE(decoded.loaded) << codec.GetError();
    EXPECT_STREQ(codec.GetError(), "");
    PixelGrid png = ThroughPng(variant.picture);
    EXPECT_EQ(decoded.format.width, png.width);
    EXPECT_EQ(decoded.format.height, png.height);
    EXPECT_EQ(decoded.grid.pixels, png.pixels);
    EXPECT_EQ(decoded.grid.outside, 0);
  }
}

TEST(BmpCodec, SurvivesEveryMutationOfEachToolVariant) {
  LogRecorder quiet;
  for (const BmpVariant& variant : Variants()) {
    SCOPED_TRACE(variant.name);
    mutation::ForEachMutation(variant.bytes, [&](const std::string& broken) {
      std::vector<char> buffer(broken.begin(), broken.end());
      BmpCodec codec;
      TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
      PixelGrid grid = PixelGrid::BoundsOnly(format.width, format.height);
      bool loaded = codec.Load(buffer.data(), int(buffer.size()), &grid, &PixelGrid::Receive);
      ASSERT_EQ(grid.outside, 0);
      if (!loaded) {
        ASSERT_STRNE(codec.GetError(), "");
      }
    });
  }
}

namespace {

struct DamagedBmp {
  const char* name;
  std::string bytes;
  bool headerRefused;  // else Load refuses
  const char* error = "";  // part of the error text; every refusal has one
};

std::string WithU32(std::string bytes, size_t at, uint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
  return bytes;
}

std::vector<DamagedBmp> DamagedFiles() {
  BmpSpec plain = Spec(2, 2, 24);
  plain.pixels = std::string(16, '\x40');
  std::string good = MakeBmp(plain);
  BmpSpec rle = Spec(3, 2, 8, 1, 4, GreyPalette(4));
  auto Rle = [&](std::string codes) {
    BmpSpec spec = rle;
    spec.pixels = std::move(codes);
    return MakeBmp(spec);
  };
  BmpSpec rle4 = Spec(4, 1, 4, 2, 2, GreyPalette(2));

  std::vector<DamagedBmp> files = {
      {"NotBM", "XM" + good.substr(2), true},
      {"LongInfoHeaderCut", MakeBmp(WithInfoHeader(Spec(1, 1, 24), 108, 0)).substr(0, 100), true},
      {"InfoHeaderSizeHuge", WithU32(good, 14, 0xFFFFFFF0), true},
      {"WidthZero", WithU32(good, 18, 0), true},
      {"HeightZero", WithU32(good, 22, 0), true},
      {"WidthNegative", WithU32(good, 18, uint32(-2)), true},
      {"TopDownRunLength", WithU32(Rle(Bytes({0, 1})), 22, uint32(-2)), true, "top-down"},
      {"WidthTooLarge", WithU32(good, 18, 16385), true},
      {"HeightHuge", WithU32(good, 22, 0x7FFFFFFF), true},
      {"LargestSizeWithoutPixels", WithU32(WithU32(good, 18, 16384), 22, 16384), false},
      {"RowsCut", good.substr(0, good.size() - 5), false},
      {"ThreeBit", WithU32(good, 28, 3), true, "3-bit pixels"},
      {"RunLength8OfFourBits", WithU32(Rle(Bytes({0, 1})), 28, 4 | 1 << 16), true, "4-bit pixels"},
      {"EmbeddedJpeg", WithU32(good, 30, 4), true, "compression 4"},
      {"MasksCut", [&] {
         BmpSpec spec = Spec(1, 1, 16, 3);
         return MakeBmp(spec);
       }(), true, "masks run past"},
      {"MaskNotContiguous", MakeBmp(Spec(1, 1, 16, 3, 0, {0x7C00, 0x0505, 0x001F}, Bytes({0, 0, 0, 0}))), true,
       "mask 0x00000505"},
      {"MaskWiderThanPixel", MakeBmp(Spec(1, 1, 16, 3, 0, {0x7C0000, 0x03E0, 0x001F}, Bytes({0, 0, 0, 0}))), true,
       "does not fit 16-bit"},
      {"PaletteCut", MakeBmp(Spec(1, 1, 8, 0, 0, GreyPalette(10))), false,
       "Bad palette"},
      {"PaletteCountHuge", WithU32(good, 46, 0xFFFFFFFF), true, "colour table of 4294967295 entries"},
      {"IndexPastPalette",
       MakeBmp(Spec(1, 1, 8, 0, 2, GreyPalette(2), Bytes({2, 0, 0, 0}))),
       false},
      {"RunPastRow", Rle(Bytes({4, 1, 0, 1})), false},
      {"RunAfterFillingRow", Rle(Bytes({3, 1, 1, 1, 0, 1})), false},
      {"RunIndexPastPalette", Rle(Bytes({1, 4, 0, 1})), false},
      {"DeltaPastRow", Rle(Bytes({0, 2, 4, 0, 0, 1})), false},
      {"DeltaBelowImage", Rle(Bytes({0, 2, 0, 2, 0, 1})), false},
      {"DeltaCut", Rle(Bytes({0, 2, 1})), false},
      {"AbsolutePastRow", Rle(Bytes({0, 4, 1, 1, 1, 1, 0, 1})), false},
      {"AbsolutePastData", Rle(Bytes({0, 3, 1, 1})), false},
      {"AbsoluteIndexPastPalette", Rle(Bytes({0, 3, 1, 9, 1, 0, 0, 1})), false},
      {"EndOfLineBelowImage", Rle(Bytes({0, 0, 0, 0, 0, 0, 0, 1})), false},
      {"NoEndOfBitmap", Rle(Bytes({3, 1, 0, 0, 3, 2})), false},
      {"NoRunLengthData", Rle(""), false},
      {"FourBitNibblePastPalette", [&] {
         BmpSpec spec = rle4;
         spec.pixels = Bytes({2, 0x12, 0, 1});  // the low nibble 2 has no entry
         return MakeBmp(spec);
       }(), false},
  };
  // A file cut anywhere inside its headers.
  for (size_t length = 0; length < 54; ++length)
    files.push_back({"HeaderCut", good.substr(0, length), true});
  return files;
}

}  // namespace

TEST(BmpCodec, RefusesDamagedFilesWithTheirError) {
  LogRecorder log;
  for (const DamagedBmp& file : DamagedFiles()) {
    SCOPED_TRACE(std::string(file.name) + " (" + std::to_string(file.bytes.size()) + " bytes)");
    BmpCodec codec;
    // Each file in a buffer of its own size, so the sanitizer sees any read past it.
    std::vector<char> buffer(file.bytes.begin(), file.bytes.end());
    TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
    PixelGrid grid(4, 4);
    bool loaded = codec.Load(buffer.data(), int(buffer.size()), &grid, &PixelGrid::Receive);
    EXPECT_FALSE(loaded);
    if (file.headerRefused) {
      EXPECT_EQ(format.width, 0);
      EXPECT_EQ(format.height, 0);
      EXPECT_EQ(format.bits, 0);
      EXPECT_EQ(grid.delivered, 0);
    } else {
      EXPECT_NE(format.bits, 0);
    }
    EXPECT_EQ(grid.outside, 0);
    EXPECT_NE(std::string(codec.GetError()), "");
    EXPECT_NE(std::string(codec.GetError()).find(file.error), std::string::npos) << codec.GetError();
  }
  EXPECT_TRUE(log.Contains("BmpCodec"));
}

// Streams that stop before they reach every pixel: whatever they leave out is
// transparent black, whether the file is then read or refused.
TEST(BmpCodec, PixelsARunLengthStreamDoesNotReachAreTransparentBlack) {
  constexpr uint32 kUnset = 0xDEADBEEF;
  constexpr uint32 kClear = 0x00000000;
  const uint32 one = kOpaque | 0x010101, two = kOpaque | 0x020202;
  struct Case {
    const char* name;
    bool fourBit;
    std::string codes;
    bool loaded;
    std::vector<uint32> expected;  // 4 x 3, rows from the top
  };
  const Case cases[] = {
      {"EndOfBitmapAfterTwoPixels", false, Bytes({2, 1, 0, 1}), true,
       {kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, one, one, kClear, kClear}},
      {"EndOfLineInsideEachRow", false, Bytes({1, 2, 0, 0, 3, 1, 0, 0, 0, 1}), true,
       {kClear, kClear, kClear, kClear, one, one, one, kClear, two, kClear, kClear, kClear}},
      {"FourBitEndOfBitmapInTheTopRow", true, Bytes({0, 0, 0, 0, 1, 0x10, 0, 1}), true,
       {one, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear}},
      {"DataEndsWithoutEndOfBitmap", false, Bytes({4, 2, 0, 0, 1, 1}), false,
       {kClear, kClear, kClear, kClear, one, kClear, kClear, kClear, two, two, two, two}},
      {"RefusedRunMidImage", false, Bytes({4, 1, 5, 1, 0, 1}), false,
       {kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, one, one, one, one}},
  };
  LogRecorder log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec = Spec(4, 3, c.fourBit ? 4 : 8, c.fourBit ? 2 : 1, 3, GreyPalette(3), c.codes);
    BmpCodec codec;
    std::string bytes = MakeBmp(spec);
    TextureFormat format = codec.GetTextureFormat(bytes.data(), int(bytes.size()));
    PixelGrid grid(format.width, format.height, kUnset);
    EXPECT_EQ(codec.Load(bytes.data(), int(bytes.size()), &grid, &PixelGrid::Receive), c.loaded);
    EXPECT_EQ(grid.pixels, c.expected);
    EXPECT_EQ(grid.outside, 0);
  }
}

// What the reader does with header fields that make no sense: those that shape
// the pixels are cut to what can be used or refused; the others are not read.
TEST(BmpCodec, DecisionsOnAbsurdHeaderFields) {
  enum Outcome { kSamePicture, kRefused };
  BmpSpec eightBit = Spec(2, 1, 8, 0, 0, GreyPalette(256), Bytes({7, 9, 0, 0}));
  BmpSpec fourBit = Spec(2, 1, 4, 0, 16, GreyPalette(16), Bytes({0x7F, 0, 0, 0}));
  BmpSpec trueColour = Spec(1, 1, 24, 0, 0, {}, Bytes({1, 2, 3, 0}));
  const std::string plain8 = MakeBmp(eightBit), plain4 = MakeBmp(fourBit), plain24 = MakeBmp(trueColour);
  auto withU16 = [](std::string bytes, size_t at, uint16 value) {
    bytes[at] = char(value);
    bytes[at + 1] = char(value >> 8);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string plain;
    std::string bytes;
    Outcome outcome;
    const char* error = "";
  };
  const Case cases[] = {
      // An 8-bit palette of 305,402,420 colours: cut to the 256 an index can
      // reach; the pixels still start at the data offset.
      {"PaletteBeyondTheDepth8", plain8, WithU32(plain8, 46, 305402420), kSamePicture},
      {"PaletteBeyondTheDepth4", plain4, WithU32(plain4, 46, 17), kSamePicture},
      // The same count with the data offset gone as well: the pixels follow the
      // 256 entries.
      {"PaletteBeyondTheDepthNoOffset", plain8, WithU32(WithU32(plain8, 46, 305402420), 10, 0), kSamePicture},
      // Past 8 bits the table only hints colours; one longer than the file is damage.
      {"HintTableLongerThanTheFile", plain24, WithU32(plain24, 46, 305402420), kRefused, "colour table"},
      // Fields that do not shape the pixels are not read.
      {"Planes30000", plain24, withU16(plain24, 26, 30000), kSamePicture},
      {"FileSize2GB", plain24, WithU32(plain24, 2, 0x80000000u), kSamePicture},
      {"ImageSizeHuge", plain24, WithU32(plain24, 34, 0xFFFFFFFFu), kSamePicture},
      {"NegativeResolution", plain24, WithU32(WithU32(plain24, 38, uint32(-5)), 42, uint32(-5)), kSamePicture},
      {"ImportantColoursHuge", plain8, WithU32(plain8, 50, 0xFFFFFFFFu), kSamePicture},
      // An info header of an unusual size: the palette and pixels follow it.
      {"InfoHeader66Bytes", plain24, MakeBmp(WithInfoHeader(trueColour, 66, 0x5A)), kSamePicture},
      // A data offset past the end of the file: the pixels follow the table.
      {"DataOffsetPastTheFile", plain8, WithU32(plain8, 10, 0x7FFFFFF0), kSamePicture},
  };
  LogRecorder log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpCodec reference;
    Decoded expected = Decode(reference, c.plain);
    ASSERT_TRUE(expected.loaded);
    BmpCodec codec;
    Decoded decoded = Decode(codec, c.bytes);
    if (c.outcome == kRefused) {
      EXPECT_EQ(decoded.format.bits, 0);
      EXPECT_FALSE(decoded.loaded);
      EXPECT_NE(std::string(codec.GetError()).find(c.error), std::string::npos) << codec.GetError();
    } else {
      EXPECT_TRUE(decoded.loaded) << codec.GetError();
      EXPECT_EQ(decoded.grid.pixels, expected.grid.pixels);
      EXPECT_STREQ(codec.GetError(), "");
    }
  }
}

TEST(BmpCodec, SurvivesEveryMutationOfEachForm) {
  LogRecorder quiet;
  for (const BmpFixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    mutation::ForEachMutation(MakeBmp(fixture.spec), [&](const std::string& broken) {
      std::vector<char> buffer(broken.begin(), broken.end());
      BmpCodec codec;
      TextureFormat format = codec.GetTextureFormat(buffer.data(), int(buffer.size()));
      PixelGrid grid = PixelGrid::BoundsOnly(format.width, format.height);
      codec.Load(buffer.data(), int(buffer.size()), &grid, &PixelGrid::Receive);
      ASSERT_EQ(grid.outside, 0);
    });
  }
}
