// Measuring, word wrap, layout and glyph quads of FontNew, read back from what
// the recording device receives.
#include <bit>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// The lines of a wrap as texts.
std::vector<std::string> Lines(const char* text, const std::vector<int>& starts, int count) {
  // starts holds count + 1 offsets, so line i runs from starts[i] up to starts[i + 1].
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.emplace_back(text + starts[size_t(i)], text + starts[size_t(i) + 1]);
  return lines;
}

TEST_F(FontTest, TextWidthIsTheWidestLine) {
  FontNew* font = MakeTestFont();
  EXPECT_EQ(font->GetTextWidth(""), 0.0f);
  // "ab c" is 6 + 6 + 3 + 6 = 21; the widest line of the next text is "abcd" at 24.
  EXPECT_EQ(font->GetTextWidth("ab c"), 21.0f);
  EXPECT_EQ(font->GetTextWidth("ab\nabcd\nc"), 24.0f);
  // Codes above 127 index the table as unsigned bytes.
  EXPECT_EQ(font->GetTextWidth("\xE9\xE9"), 20.0f);
}

// Each case wraps with the default separators. Lines keep the separator or newline that ends them,
// and starts must begin at 0 and hold one offset past the last line.
TEST_F(FontTest, WrapTable) {
  FontNew* font = MakeTestFont();
  struct Case {
    const char* name;
    float box;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a word longer than the box stands alone", 20, "ab abcdefgh cd", {"ab ", "abcdefgh ", "cd"}},
      {"a long first word stands alone", 20, "abcdefgh cd", {"abcdefgh ", "cd"}},
      {"the hyphen stays on the first line", 40, "well-known", {"well-", "known"}},
      {"the underscore too", 40, "well_known", {"well_", "known"}},
      {"a hyphenated word that fits stays whole", 60, "well-known", {"well-known"}},
      {"a newline starts a line", 1000, "ab\ncd", {"ab\n", "cd"}},
      {"empty lines between newlines", 1000, "ab\n\ncd", {"ab\n", "\n", "cd"}},
      {"a newline at the end adds no line", 1000, "ab\n", {"ab\n"}},
      // "ab cd" is 12 + 3 + 12 wide: the space between counts.
      {"space after ' ' counts: fits", 27, "ab cd", {"ab cd"}},
      {"space after ' ' counts: breaks", 26.5f, "ab cd", {"ab ", "cd"}},
      {"no space after '-'", 28, "ab-cd", {"ab-cd"}},
      {"the hyphen's width counts on its line", 27, "ab-cd", {"ab-", "cd"}},
      {"no space after a tab", 24, "ab\tcd", {"ab\tcd"}},
      {"the tail of the text is the last line", 1000, "ab cd ", {"ab cd "}},
      {"nothing", 1000, "", {}},
  };
  // "well-known" is 6 * 4 + 4 + 6 * 5 = 58 wide: over the box of 40 and under 60, so only the
  // narrower box breaks it after the hyphen. "ab\tcd" fits in 24 because the tab has no width
  // entry and measures zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> starts;
    int count = font->WrapLines(c.box, c.text, starts);
    EXPECT_EQ(count, int(c.lines.size()));
    ASSERT_EQ(starts.size(), size_t(count) + 1);
    EXPECT_EQ(starts.front(), 0);
    EXPECT_EQ(Lines(c.text, starts, count), c.lines);
  }
}

// The wrap's text width is GetTextWidth's float for float. The glyphs here
// are fractions of a pixel wide, so a sum taken word by word, or a line at a
// time, rounds to other floats than the one taken along the text.
TEST_F(FontTest, WrapMeasuresTheTextAsGetTextWidth) {
  // WriteFont writes the page and a standard glyph file; the glyph file is then overwritten with
  // the fractional widths below.
  WriteFont("fonts/fraction", "_16");
  std::string glyphs;
  auto append = [&](uint32_t bits) {
    for (int i = 0; i < 4; ++i) glyphs.push_back(char((bits >> (8 * i)) & 0xFF));
  };
  // Widths cycle through 11 values with the code, from 0.0101 of the page width upward; vmax 0.5
  // is 16 of the 32 page rows.
  for (int c = 0; c < FontNew::kGlyphCount; ++c)
    for (float value : {0.0f, 0.0f, 0.0101f + float(c % 11) * 0.00731f, 0.5f}) append(std::bit_cast<uint32_t>(value));
  for (uint32_t value : {16u, 11u, 5u}) append(value);  // line height and the two values after it
  temp.Write("fonts/fraction_16.dat", glyphs);
  auto* font = new FontNew("fonts/fraction.ttf", "_16");
  fonts.push_back(font);
  ASSERT_NE(font->GetPage(), nullptr);
  // The fault this guards against would show: word sums differ here.
  ASSERT_NE(font->GetTextWidth("abcdefg hijklmn opq"),
            font->GetTextWidth("abcdefg") + font->GetTextWidth(" ") + font->GetTextWidth("hijklmn") +
                font->GetTextWidth(" ") + font->GetTextWidth("opq"));

  const char* texts[] = {"", "abcdefg hijklmn opq", "ab\ncdefgh ij\n", "well-known_words and\ttabs\r",
                         "\n\nx", "a line of words that wraps over and over again ", "  spaced  out  "};
  // Both the default separators and spaces alone are tried. For " ", separators[1] is the
  // terminator, which the trace reports.
  for (const char* separators : {kFontSeparators, " "}) {
    for (float box : {4.0f, 30.0f, 1000.0f}) {
      for (const char* text : texts) {
        SCOPED_TRACE(std::string(text) + " in " + std::to_string(box) + (separators[1] ? "" : ", spaces only"));
        std::vector<int> starts;
        float width = -1.0f;
        font->WrapLines(box, text, starts, separators, &width);
        // Bit patterns are compared, so the widths must be the same float, not merely close.
        EXPECT_EQ(std::bit_cast<uint32_t>(width), std::bit_cast<uint32_t>(font->GetTextWidth(text)));
      }
    }
  }
}

// "ab " is 15 wide against a box of 13, so each piece takes a line of its own. That gives 5000
// lines, line i starting at 3 * i, and a last offset equal to the text's length of 15000.
TEST_F(FontTest, WrapHoldsAnyNumberOfLines) {
  FontNew* font = MakeTestFont();
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "ab ";
  std::vector<int> starts;
  EXPECT_EQ(font->WrapLines(13, text.c_str(), starts), 5000);
  ASSERT_EQ(starts.size(), 5001u);
  EXPECT_EQ(starts[4999], 3 * 4999);
  EXPECT_EQ(starts.back(), int(text.size()));
}

TEST_F(FontTest, GlyphVerticesInScreenSpace) {
  FontNew* font = MakeTestFont();
  auto buffer = TextBuffer(1, true);
  // The return value is the glyph's advance, 6 for 'a'.
  EXPECT_EQ(font->EmitGlyph('a', 10, 20, 0.5f, 0x80FF0000u, buffer.get()), 6.0f);
  std::vector<float> words = UploadedWords(buffer.get());
  const float colour = std::bit_cast<float>(0x80FF0000u);
  // The quad spans 6 by 16 pixels, x 10 to 16 and y 20 to 36, each less 0.5, giving 9.5 to 15.5
  // and 19.5 to 35.5. rhw is 1 and the colour word holds the bits of 0x80FF0000.
  const float u = 6.0f / kPageWidth, v = float(kGlyphHeight) / kPageHeight;
  // x, y, z, rhw, colour, u, v; shifted half a pixel up and left.
  const std::vector<float> expected = {
      9.5f,  19.5f, 0, 1, colour, 0, 0,  //
      15.5f, 19.5f, 0, 1, colour, u, 0,  //
      15.5f, 35.5f, 0, 1, colour, u, v,  //
      9.5f,  35.5f, 0, 1, colour, 0, v,
  };
  ASSERT_EQ(words.size(), expected.size());
  for (size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(words[i]), std::bit_cast<uint32_t>(expected[i])) << "word " << i;
}

TEST_F(FontTest, GlyphVerticesInWorldSpace) {
  FontNew* font = MakeTestFont();
  auto buffer = TextBuffer(1, false);
  EXPECT_EQ(font->EmitGlyph('a', 10, 20, 0.5f, 0xFF00FF00u, buffer.get()), 6.0f);
  std::vector<float> words = UploadedWords(buffer.get());
  const float colour = std::bit_cast<float>(0xFF00FF00u);
  // World space keeps the unshifted x of 10 to 16 and the given z of 0.5, with y running from 20
  // down to 20 - 16 = 4.
  const float u = 6.0f / kPageWidth, v = float(kGlyphHeight) / kPageHeight;
  // x, y, z, colour, u, v; y grows up, so the glyph hangs below its origin.
  const std::vector<float> expected = {
      10, 20, 0.5f, colour, 0, 0,  //
      16, 20, 0.5f, colour, u, 0,  //
      16, 4,  0.5f, colour, u, v,  //
      10, 4,  0.5f, colour, 0, v,
  };
  ASSERT_EQ(words.size(), expected.size());
  for (size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(words[i]), std::bit_cast<uint32_t>(expected[i])) << "word " << i;
}

TEST_F(FontTest, QuadsStopWhenTheBufferIsFull) {
  FontNew* font = MakeTestFont();
  auto buffer = TextBuffer(2, false);
  // Two quads of four vertices fill the buffer: "abc" writes only 'a' and 'b', the count is 8, and
  // a further EmitGlyph returns -1.
  EXPECT_EQ(font->EmitTextQuads("abc", 0, 0, 0, 0xFFFFFFFF, 0, buffer.get()), 2);
  EXPECT_EQ(buffer->GetCount(), 8);
  EXPECT_EQ(font->EmitGlyph('d', 0, 0, 0, 0xFFFFFFFF, buffer.get()), -1.0f);
  buffer->Clear();
  // After Clear, LayoutText also stops at two quads, those of 'a' and 'b'.
  EXPECT_EQ(font->LayoutText("ab\ncd", 1000, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, false, buffer.get()), 2);
  EXPECT_EQ(buffer->GetCount(), 8);
}

TEST_F(FontTest, WithoutAPageNoQuadsAreWritten) {
  WriteFont("fonts/nopage", "_16");
  // Without the page image the font has no page, and neither EmitTextQuads nor LayoutText writes a
  // quad.
  std::remove(temp.Path("fonts/nopage_16.png").c_str());
  auto* font = new FontNew("fonts/nopage.ttf", "_16");
  fonts.push_back(font);
  auto buffer = TextBuffer(4, true);
  EXPECT_EQ(font->EmitTextQuads("ab", 0, 0, 0, 0xFFFFFFFF, 0, buffer.get()), 0);
  EXPECT_EQ(font->LayoutText("ab", 100, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, true, buffer.get()), 0);
  EXPECT_EQ(buffer->GetCount(), 0);
}

TEST_F(FontTest, QuadsAdvanceByWidthAndSpacing) {
  FontNew* font = MakeTestFont();
  auto buffer = TextBuffer(3, false);
  // Each glyph advances by its width plus the spacing of 1.5: 100, then 100 + 6 + 1.5 = 107.5,
  // then 107.5 + 10 + 1.5 = 119 after the 10-wide '\xE9'.
  EXPECT_EQ(font->EmitTextQuads("a\xE9" "b", 100, 50, 0, 0xFFFFFFFF, 1.5f, buffer.get()), 3);
  std::vector<float> words = UploadedWords(buffer.get());
  const int stride = buffer->GetStride();
  EXPECT_EQ(words[size_t(0 * 4 * stride)], 100.0f);
  EXPECT_EQ(words[size_t(1 * 4 * stride)], 107.5f);
  EXPECT_EQ(words[size_t(2 * 4 * stride)], 119.0f);
}

// Where each glyph quad starts (its first vertex), in the buffer's space.
struct Origin {
  float x, y;
  bool operator==(const Origin&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Origin& o) { return out << "(" << o.x << ", " << o.y << ")"; }

// Each case lays text out from (x, y) and compares the first vertex of every quad. The newline of
// "ab\ncd" gets its own quad at x 12 after "ab", while the space ending the first line of "ab cd"
// gets none. Lines step by 16 plus the extra spacing, downward in y unless downward is set.
TEST_F(FontTest, LayoutTable) {
  FontNew* font = MakeTestFont();
  struct Case {
    const char* name;
    const char* text;
    float box;
    int alignH, alignV;
    float extra;
    bool downward;
    float x, y;
    std::vector<Origin> origins;
  } cases[] = {
      {"left; the space ending a line is not drawn", "ab cd", 20, 0, 0, 0, false, 100, 200,
       {{100, 200}, {106, 200}, {100, 184}, {106, 184}}},
      {"centre", "abc", 100, 1, 0, 0, false, 100, 200, {{91, 200}, {97, 200}, {103, 200}}},
      // "a b" is 6 + 3 + 6 = 15 wide: 100 - 7.5 truncates to 92, 0 - 7.5 to -7.
      {"centre truncates", "a b", 100, 1, 0, 0, false, 100, 200, {{92, 200}, {98, 200}, {101, 200}}},
      {"centre truncates toward zero", "a b", 100, 1, 0, 0, false, 0, 200, {{-7, 200}, {-1, 200}, {2, 200}}},
      {"right", "abc", 100, 2, 0, 0, false, 100, 200, {{82, 200}, {88, 200}, {94, 200}}},
      // Each line fills the box of 30: "abcd" (24) takes 2 between glyphs,
      // "abc" (18) 6, and "abcde" (30) none.
      {"justified", "abcd abc abcde", 30, 3, 0, 0, false, 0, 100,
       {{0, 100}, {8, 100}, {16, 100}, {24, 100}, {0, 84}, {12, 84}, {24, 84},
        {0, 68}, {6, 68}, {12, 68}, {18, 68}, {24, 68}}},
      // Two lines of 16 with 4 between: 36 high.
      {"top, up", "ab\ncd", 100, 0, 0, 4, false, 0, 200, {{0, 200}, {6, 200}, {12, 200}, {0, 180}, {6, 180}}},
      {"middle, up", "ab\ncd", 100, 0, 1, 4, false, 0, 200, {{0, 218}, {6, 218}, {12, 218}, {0, 198}, {6, 198}}},
      {"bottom, up", "ab\ncd", 100, 0, 2, 4, false, 0, 200, {{0, 236}, {6, 236}, {12, 236}, {0, 216}, {6, 216}}},
      {"top, down", "ab\ncd", 100, 0, 0, 4, true, 0, 200, {{0, 200}, {6, 200}, {12, 200}, {0, 220}, {6, 220}}},
      {"middle, down", "ab\ncd", 100, 0, 1, 4, true, 0, 200, {{0, 182}, {6, 182}, {12, 182}, {0, 202}, {6, 202}}},
      {"bottom, down", "ab\ncd", 100, 0, 2, 4, true, 0, 200, {{0, 164}, {6, 164}, {12, 164}, {0, 184}, {6, 184}}},
      // 16 + 2.5 + 16 = 34.5 high truncates to 34, half of it 17.
      {"extra spacing: height truncated", "ab\ncd", 100, 0, 1, 2.5f, true, 0, 200,
       {{0, 183}, {6, 183}, {12, 183}, {0, 201.5f}, {6, 201.5f}}},
      // 16 + 5 + 16 = 37, half 18.5 truncates to 18.
      {"half the height truncated", "ab\ncd", 100, 0, 1, 5, false, 0, 200,
       {{0, 218}, {6, 218}, {12, 218}, {0, 197}, {6, 197}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A world-space buffer, so positions come back unshifted; the direction is
    // the flag's alone.
    auto buffer = TextBuffer(32, false);
    // Centre subtracts half the line width from x, so "abc" (18) starts at 91; right subtracts all
    // of it, giving 82. "ab\ncd" with 4 extra is 36 high: middle shifts the start by 18 and bottom
    // by 36, upward layouts adding and downward ones subtracting.
    int written = font->LayoutText(c.text, c.box, c.x, c.y, 0, 0xFFFFFFFF, c.alignH, c.alignV, c.extra, c.downward,
                                   buffer.get());
    EXPECT_EQ(written, int(c.origins.size()));
    std::vector<float> words = UploadedWords(buffer.get());
    std::vector<Origin> origins;
    // A quad is four vertices of stride words each; its first two words are the x and y of its
    // first vertex.
    const size_t quad = size_t(4 * buffer->GetStride());
    for (size_t at = 0; at + quad <= words.size(); at += quad) origins.push_back({words[at], words[at + 1]});
    EXPECT_EQ(origins, c.origins);
  }
}

// Each character takes four vertices and six indices, so 5 characters give capacities of 20 and
// 30. The vertex count starts at 0.
TEST_F(FontTest, TextBuffersTakeFormatUsageAndSizes) {
  struct Case {
    bool screenSpace, dynamic;
    uint32_t format, usage;
  } cases[] = {
      {true, true, 42, 0xC0000},
      {true, false, 42, 0x80000},
      {false, true, 41, 0xC0000},
      {false, false, 41, 0x80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenSpace << c.dynamic);
    std::unique_ptr<DeviceVertexBuffer> vertices(device->CreateVertexBuffer());
    std::unique_ptr<DeviceIndexBuffer> indices(device->CreateIndexBuffer());
    ASSERT_TRUE(InitTextBuffers(vertices.get(), indices.get(), 5, c.screenSpace, c.dynamic));
    EXPECT_EQ(vertices->GetFormat(), c.format);
    // TestUsage masks the usage with 0xC0000; dynamic buffers carry bits there that static ones
    // lack.
    EXPECT_EQ(vertices->TestUsage(0xC0000), c.usage);
    EXPECT_EQ(vertices->GetCapacity(), 20);
    EXPECT_EQ(vertices->GetCount(), 0);
    EXPECT_EQ(indices->GetCapacity(), 30);
    EXPECT_EQ(indices->GetFlags() & 0xFFFF, 0u);
  }
  std::unique_ptr<DeviceVertexBuffer> vertices(device->CreateVertexBuffer());
  EXPECT_TRUE(InitTextBuffers(vertices.get(), nullptr, 3, true, false));
  // A negative character count makes InitTextBuffers fail.
  EXPECT_FALSE(InitTextBuffers(vertices.get(), nullptr, -1, true, false));
}

}  // namespace
