// FontNew's names, options, loading and reloading of its page and glyph
// table, the character set, memory and class registration.
#include <string>

#include "FontFixture.h"
#include "core/ClassType.h"
#include "render/device/DeviceTexture.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

namespace {

// Each case writes the font's page and glyph files under the stem plus that option text before
// constructing, because construction loads them, as the non-null page shows. A negative size such
// as "_-3i" is kept as written.
TEST_F(FontTest, OptionsGiveSizeStyleAndPageFiles) {
  struct Case {
    const char* options;
    int size;
    uint32 style;
  } cases[] = {
      {"_12bi", 12, FONT_STYLE_BOLD | FONT_STYLE_ITALIC},
      {"_8", 8, 0},
      {"_10B", 10, FONT_STYLE_BIG_B},
      {"_-3i", -3, FONT_STYLE_ITALIC},
      // Too short to hold a size: nothing is read past the text.
      {"_", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    WriteFont("fonts/sans", c.options);
    auto* font = new FontNew("fonts/sans.ttf", c.options);
    fonts.push_back(font);
    EXPECT_EQ(font->GetSize(), c.size);
    EXPECT_EQ(font->GetStyleFlags(), c.style);
    // The options sit between the stem without ".ttf" and the given extension: "_12bi" with ".png"
    // gives "fonts/sans_12bi.png".
    EXPECT_EQ(font->GetPageFileName("fonts/sans.ttf", ".png"), std::string("fonts/sans") + c.options + ".png");
    EXPECT_EQ(font->GetPageFileName("fonts/sans.ttf", ".dat"), std::string("fonts/sans") + c.options + ".dat");
    // The files of exactly that name are the ones loaded.
    EXPECT_NE(font->GetPage(), nullptr);
    EXPECT_EQ(font->GetLineHeight(), kLineHeight);
  }
}

// The style index is also the flag word: bit 0 adds "b", bit 1 adds "i" and bit 2 adds "B". For
// example, 6 = 2 | 4 gives "_10iB".
TEST_F(FontTest, SizedConstructorBuildsOptionsFromTheStyleIndex) {
  struct Case {
    int size, style;
    const char* options;
  } cases[] = {
      {8, 0, "_8"}, {12, 3, "_12bi"}, {9, 4, "_9B"}, {9, 7, "_9biB"}, {10, 6, "_10iB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    FontNew* font = FontNew::FontNewSized("fonts/sans.ttf", c.size, c.style);
    fonts.push_back(font);
    EXPECT_STREQ(font->GetOptions(), c.options);
    EXPECT_EQ(font->GetSize(), c.size);
    EXPECT_EQ(font->GetStyleFlags(), uint32(c.style));
    EXPECT_EQ(font->GetPageFileName(font->GetPath(), ".png"), std::string("fonts/sans") + c.options + ".png");
  }
  // An index outside the suffix table takes none, and says so.
  FontNew* font = FontNew::FontNewSized("fonts/sans.ttf", 9, 8);
  fonts.push_back(font);
  EXPECT_STREQ(font->GetOptions(), "_9");
  EXPECT_TRUE(log.Contains("style 8"));
}

// Glyph u coordinates are pixel widths over the page width: 'a' spans 6 pixels, 0xE9 spans 10 and
// '\n' spans none. Memory is a fixed 4096 bytes plus the page texture's own size.
TEST_F(FontTest, LoadReadsGlyphTableAndTheThreeValues) {
  FontNew* font = MakeTestFont();
  ASSERT_NE(font->GetPage(), nullptr);
  EXPECT_EQ(font->GetPage()->GetSize(), int2(kPageWidth, kPageHeight));
  EXPECT_EQ(font->GetPage()->GetFormat(), kFontPageFormat);
  EXPECT_EQ(font->GetLineHeight(), kLineHeight);
  EXPECT_EQ(font->GetSecondValue(), 11);
  EXPECT_EQ(font->GetThirdValue(), 5);
  EXPECT_EQ(font->GetScale(), 1.0f);
  const FontNew::Glyph& a = font->GetGlyph('a');
  EXPECT_EQ(a.umax, 6.0f / kPageWidth);
  EXPECT_EQ(a.vmax, float(kGlyphHeight) / kPageHeight);
  EXPECT_EQ(font->GetGlyph(0xE9).umax, 10.0f / kPageWidth);
  EXPECT_EQ(font->GetGlyph('\n').umax, 0.0f);
  EXPECT_EQ(font->GetMemoryUsage(), 4096u + uint32_t(font->GetPage()->GetMemorySize()));
}

// Losing either file, or both, leaves the same empty state: no page, zero line height and zero
// widths. Memory use counts only the fixed 4096 bytes, and LoadFont reports false.
TEST_F(FontTest, MissingFilesLeaveNoPageAndWidthsInTexCoords) {
  struct Case {
    bool page, glyphs;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", glyphs " << c.glyphs);
    WriteFont("fonts/gone", "_16");
    if (!c.page) std::remove(temp.Path("fonts/gone_16.png").c_str());
    if (!c.glyphs) std::remove(temp.Path("fonts/gone_16.dat").c_str());
    auto* font = new FontNew("fonts/gone.ttf", "_16");
    fonts.push_back(font);
    EXPECT_EQ(font->GetPage(), nullptr);
    EXPECT_EQ(font->GetLineHeight(), 0);
    EXPECT_EQ(font->GetGlyph('a').umax, 0.0f);
    EXPECT_EQ(font->GetMemoryUsage(), 4096u);
    EXPECT_TRUE(font->LoadFont("fonts/gone.ttf") == false);
  }
  // Without a page a width is measured with a page width of 1.
  WriteFont("fonts/nopage", "_16");
  std::remove(temp.Path("fonts/nopage_16.png").c_str());
  auto* font = new FontNew("fonts/nopage.ttf", "_16");
  fonts.push_back(font);
  EXPECT_EQ(font->GetTextWidth("a"), 0.0f);
}

// Reloading puts a new page in place of the old one without leaking textures, and it rereads the
// glyph table from disk.
TEST_F(FontTest, ReloadKeepsAPageAndDropsTheOldOne) {
  FontNew* font = MakeTestFont();
  ASSERT_NE(font->GetPage(), nullptr);
  // This baseline is taken after the first load, so it already counts this font's page.
  size_t live = DeviceTexture::LiveCount();
  font->Load();
  ASSERT_NE(font->GetPage(), nullptr);
  EXPECT_EQ(font->GetGlyph('a').umax, 6.0f / kPageWidth);
  EXPECT_EQ(DeviceTexture::LiveCount(), live);
  // A changed table is what a reload shows.
  auto widths = TestWidths();
  widths['a'] = 9;
  temp.Write("fonts/test_16.dat", GlyphFile(widths));
  font->Load();
  // Width comes back in pixels: a umax of 9 / kPageWidth times the page width gives 9.
  EXPECT_EQ(font->GetTextWidth("a"), 9.0f);
  EXPECT_EQ(DeviceTexture::LiveCount(), live);

  font->FreeContent();
  EXPECT_EQ(font->GetPage(), nullptr);
  // Only FreeContent releases the page for good, one texture fewer than the baseline.
  EXPECT_EQ(DeviceTexture::LiveCount(), live - 1);
}

TEST_F(FontTest, ShortGlyphFileIsRefusedWhole) {
  FontNew* font = MakeTestFont();
  std::string bytes = GlyphFile(TestWidths());
  // The cases are an empty file, a 4096-byte file and a file one byte short of the full table.
  // Each one is refused.
  for (size_t length : {size_t(0), size_t(4096), bytes.size() - 1}) {
    SCOPED_TRACE(length);
    temp.Write("fonts/test_16.dat", bytes.substr(0, length));
    // Page and table load together, so a refused table also drops the page loaded before it, and
    // the log names the glyph file.
    font->Load();
    EXPECT_EQ(font->GetPage(), nullptr);
    // Nothing of the table read before stays.
    EXPECT_EQ(font->GetGlyph('a').umax, 0.0f);
    EXPECT_EQ(font->GetLineHeight(), 0);
    EXPECT_TRUE(log.Contains("fonts/test_16.dat"));
  }
  // A longer file reads its first 4108 bytes.
  temp.Write("fonts/test_16.dat", bytes + "trailing");
  font->Load();
  EXPECT_NE(font->GetPage(), nullptr);
  EXPECT_EQ(font->GetLineHeight(), kLineHeight);
}

// A page that will not decode also leaves the glyph widths at zero, so no half-loaded font
// remains.
TEST_F(FontTest, UndecodablePageLeavesNoPage) {
  WriteFont("fonts/bad", "_16");
  temp.Write("fonts/bad_16.png", "not a picture");
  auto* font = new FontNew("fonts/bad.ttf", "_16");
  fonts.push_back(font);
  EXPECT_EQ(font->GetPage(), nullptr);
  EXPECT_EQ(font->GetGlyph('a').umax, 0.0f);
  EXPECT_TRUE(log.Contains("fonts/bad_16.png"));
}

// The character set is shared by all fonts and read by the first font built after the file exists.
// Later changes to the file are not picked up.
TEST_F(FontTest, CharacterSetIsReadOnceAndCut) {
  MakeTestFont();
  EXPECT_EQ(FontNew::GetCharSet(), "");  // no file yet: read when one appears
  std::string long_text(300, 'x');
  long_text.replace(0, 4, "a\r\nb");
  temp.Write("char_set.txt", long_text);
  MakeTestFont();
  // Text mode: CR LF becomes LF before the cut at 256 bytes.
  EXPECT_EQ(FontNew::GetCharSet(), "a\nb" + std::string(253, 'x'));
  temp.Write("char_set.txt", "other");
  MakeTestFont();
  // The third font sees the set the second read, not "other".
  EXPECT_EQ(FontNew::GetCharSet().substr(0, 3), "a\nb");
}

TEST_F(FontTest, ClassAndExtensionAreRegistered) {
  ClassType* type = FindClass("FontNew");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), FindClass("ResourceRef"));
  // The class record makes no instance by itself; fonts here come from the constructors and from
  // GetResource with path and options.
  EXPECT_EQ(type->CreateInstance(), nullptr);
  EXPECT_TRUE(IsResourceExtension("ttf"));
  // A missing ".ttf" is a font of the registered extension: its pages load.
  WriteFont("fonts/reg", "_16");
  FontNew* font = GetResource<FontNew>("fonts/reg.ttf", "_16");
  ASSERT_NE(font, nullptr);
  fonts.push_back(font);
  EXPECT_NE(font->GetPage(), nullptr);
  EXPECT_EQ(font->GetClass(), type);
}

}  // namespace
