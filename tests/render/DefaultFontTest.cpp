// The default font: the built-in page and glyph table, and its release.
#include <cmath>

#include "FontFixture.h"
#include "render/DefaultFont.h"
#include "render/device/DeviceTexture.h"

namespace {

TEST_F(FontTest, DefaultFontIsTheBuiltInPage) {
  CreateDefaultFont();
  FontNew* font = GetDefaultFont();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetPath(), "res://arial.ttf");
  EXPECT_STREQ(font->GetOptions(), "_8");
  EXPECT_EQ(font->GetSize(), 8);
  EXPECT_EQ(font->GetStyleFlags(), 0u);
  EXPECT_EQ(font->GetPageFileName(font->GetPath(), ".png"), "res://arial_8.png");
  EXPECT_EQ(font->GetPageFileName(font->GetPath(), ".dat"), "res://arial_8.dat");
  DeviceTexture* page = font->GetPage();
  ASSERT_NE(page, nullptr);
  EXPECT_GT(font->GetLineHeight(), 0);

  const int2 size = page->GetSize();
  // The page stays locked for reading while GetPixel samples it, and is unlocked after the loop.
  ASSERT_TRUE(page->Lock(TEXTURE_LOCK_READ, 0));
  for (int c = 32; c <= 126; ++c) {
    SCOPED_TRACE(testing::Message() << "character " << c << " '" << char(c) << "'");
    const FontNew::Glyph& g = font->GetGlyph((unsigned char)c);
    EXPECT_LT(g.umin, g.umax);
    EXPECT_LT(g.vmin, g.vmax);
    EXPECT_GE(g.umin, 0.0f);
    EXPECT_GE(g.vmin, 0.0f);
    EXPECT_LE(g.umax, 1.0f);
    EXPECT_LE(g.vmax, 1.0f);
    // Cells lie on whole texels and are one line high.
    const float left = g.umin * float(size.x), top = g.vmin * float(size.y);
    EXPECT_EQ(left, std::round(left));
    EXPECT_EQ(top, std::round(top));
    EXPECT_EQ((g.vmax - g.vmin) * float(size.y), float(font->GetLineHeight()));
    // Visible characters have ink in their cell; the space has none.
    uint32 alpha = 0;
    // Alpha is the top byte of each pixel; ORing it over the whole cell leaves a nonzero value if
    // any texel in the cell has ink.
    for (int y = int(top); y < int(g.vmax * float(size.y)); ++y)
      for (int x = int(left); x < int(g.umax * float(size.x)); ++x) alpha |= page->GetPixel(x, y) >> 24;
    EXPECT_EQ(alpha != 0, c != ' ');
  }
  page->Lock(TEXTURE_UNLOCKED, 0);
  // Characters not drawn are empty.
  EXPECT_EQ(font->GetGlyph(0).umax, 0.0f);
  EXPECT_EQ(font->GetGlyph(127).umax, 0.0f);
  // The byte 0xE9 measures wider than zero, so the built-in table has an entry above 127.
  EXPECT_GT(font->GetTextWidth("\xE9"), 0.0f);
  // Leaves no default font behind, as ReleaseWithoutADefaultFontDoesNothing asserts at its start.
  ReleaseDebugDrawResources();
}

TEST_F(FontTest, ReleaseDebugDrawResourcesReleasesOnce) {
  CreateDefaultFont();
  FontNew* font = GetDefaultFont();
  ASSERT_NE(font, nullptr);
  font->AddRef();  // keep it alive to watch its count
  // The release drops the default font's own reference and clears it, leaving the count of 1 that
  // AddRef added.
  ReleaseDebugDrawResources();
  EXPECT_EQ(GetDefaultFont(), nullptr);
  EXPECT_EQ(font->GetRefCount(), 1);
  // A second call finds no default font, so the count stays 1 and no reference is dropped twice.
  ReleaseDebugDrawResources();
  EXPECT_EQ(font->GetRefCount(), 1);
  font->Release();
}

TEST_F(FontTest, ReleaseWithoutADefaultFontDoesNothing) {
  ASSERT_EQ(GetDefaultFont(), nullptr);
  MakeTestFont();
  size_t textures = DeviceTexture::LiveCount();
  ReleaseDebugDrawResources();
  EXPECT_EQ(GetDefaultFont(), nullptr);
  // The page texture and font reference made by MakeTestFont must come through the call untouched.
  EXPECT_EQ(DeviceTexture::LiveCount(), textures);
  EXPECT_EQ(fonts.front()->GetRefCount(), 1);
}

TEST_F(FontTest, SecondCreateReleasesTheFirstFont) {
  CreateDefaultFont();
  FontNew* first = GetDefaultFont();
  first->AddRef();
  // Creating again releases the first font, so only the reference taken by AddRef remains.
  CreateDefaultFont();
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_NE(GetDefaultFont(), nullptr);
  first->Release();
  ReleaseDebugDrawResources();
}

}  // namespace
