// The engine's format codes both ways.
#include <gtest/gtest.h>

#include "render/device/RenderFormats.h"

using platform::GfxFormat;

TEST(RenderFormatsTest, FormatsGiveTheirCodes) {
  struct Case {
    GfxFormat format;
    int code;
  };
  const Case cases[] = {
      {GfxFormat::R8G8B8, 1},        {GfxFormat::A8R8G8B8, 2},      {GfxFormat::X8R8G8B8, 3},
      {GfxFormat::R5G6B5, 4},        {GfxFormat::A1R5G5B5, 5},      {GfxFormat::X1R5G5B5, 6},
      {GfxFormat::A4R4G4B4, 7},      {GfxFormat::X4R4G4B4, 8},      {GfxFormat::P8, 9},
      {GfxFormat::DXT1, 10},         {GfxFormat::DXT2, 11},         {GfxFormat::DXT3, 12},
      {GfxFormat::DXT4, 13},         {GfxFormat::DXT5, 14},         {GfxFormat::A16B16G16R16F, 15},
      {GfxFormat::A16B16G16R16, 16}, {GfxFormat::R3G3B2, 17},       {GfxFormat::L8, 17},
      {GfxFormat::A8P8, 17},         {GfxFormat::Unknown, 17},      {GfxFormat::D24S8, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFormatCode(c.format), c.code) << static_cast<int>(c.format);
}

TEST(RenderFormatsTest, CodesGiveTheFirstFormatOfTheirRow) {
  EXPECT_EQ(GetGfxFormat(6), GfxFormat::X1R5G5B5);
  EXPECT_EQ(GetGfxFormat(5), GfxFormat::A1R5G5B5);
  EXPECT_EQ(GetGfxFormat(17), GfxFormat::R3G3B2);
  EXPECT_EQ(GetGfxFormat(0), GfxFormat::Unknown);
  EXPECT_EQ(GetGfxFormat(18), GfxFormat::Unknown);
  EXPECT_EQ(GetGfxFormat(-1), GfxFormat::Unknown);
  // Every code below 17 goes there and back unchanged.
  for (int code = 1; code <= 16; ++code) EXPECT_EQ(GetFormatCode(GetGfxFormat(code)), code) << code;
}
