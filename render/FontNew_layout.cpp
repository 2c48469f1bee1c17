// Measuring, wrapping and laying out text, and writing glyph quads.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "render/FontNew.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// The separators as a table: the wrap asks about every character of the text.
class SeparatorSet {
 public:
  explicit SeparatorSet(const char* separators) {
    for (const char* s = separators; *s; ++s) member[static_cast<unsigned char>(*s)] = true;
  }
  bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }

 private:
  bool member[256] = {};  // '\0' never
};

// A text's width, fed one character at a time in text order: the widest
// line. GetTextWidth and the wrap both sum through it, so their widths are
// the same float.
struct WidthSum {
  float widest = 0, line = 0;
  void Add(char c, float width) {
    if (c == '\n') {
      if (line > widest) widest = line;
      line = 0;
      return;
    }
    line += width;
  }
  float Result() const { return line > widest ? line : widest; }
};

}  // namespace

float FontNew::GlyphWidth(unsigned char character) const { return GlyphWidth(character, GetPageWidth()); }

float FontNew::GetTextWidth(const char* text, size_t length) const {
  WidthSum sum;
  const float pageWidth = GetPageWidth();
  for (size_t i = 0; i < length; ++i) sum.Add(text[i], GlyphWidth(static_cast<unsigned char>(text[i]), pageWidth));
  return sum.Result();
}

float FontNew::GetTextWidth(const char* text) const { return text ? GetTextWidth(text, std::strlen(text)) : 0.0f; }

int FontNew::WrapLines(float maxWidth, const char* text, std::vector<int>& lineStarts, const char* separators,
                       float* textWidth) const {
  lineStarts.assign(1, 0);
  if (textWidth) *textWidth = 0.0f;
  if (!text) return 0;
  const SeparatorSet isSeparator(separators ? separators : kFontSeparators);
  const size_t length = std::strlen(text);
  const float pageWidth = GetPageWidth();
  auto widthOf = [&](char c) { return GlyphWidth(static_cast<unsigned char>(c), pageWidth); };
  const float spaceWidth = widthOf(' ');
  int lines = 0;
  float lineWidth = 0;
  bool lineHasText = false;
  char previousSeparator = '\0';
  WidthSum whole;

  size_t position = 0;
  while (position < length) {
    size_t wordStart = position;
    size_t wordEnd = position;
    // The word's width as GetTextWidth of the word gives it, and the whole
    // text's, in the one pass.
    WidthSum word;
    for (; wordEnd < length && !isSeparator.Has(text[wordEnd]); ++wordEnd) {
      const float width = widthOf(text[wordEnd]);
      word.Add(text[wordEnd], width);
      whole.Add(text[wordEnd], width);
    }
    const char separator = wordEnd < length ? text[wordEnd] : '\0';
    const size_t next = separator ? wordEnd + 1 : wordEnd;
    if (separator) whole.Add(separator, widthOf(separator));
    // A hyphen or underscore stays with the word before it.
    if (separator == '-' || separator == '_') word.Add(text[wordEnd++], widthOf(separator));

    const float space = previousSeparator == ' ' ? spaceWidth : 0.0f;
    const float wordWidth = word.Result();
    if (lineHasText && lineWidth + wordWidth + space > maxWidth) {
      lineStarts.push_back(int(wordStart));
      ++lines;
      lineWidth = wordWidth;
    } else {
      lineWidth += space + wordWidth;
    }
    if (wordEnd > wordStart) lineHasText = true;

    if (separator == '\n') {
      lineStarts.push_back(int(next));
      ++lines;
      lineWidth = 0;
      lineHasText = false;
    }
    previousSeparator = separator;
    position = next;
  }
  if (lineHasText) {
    lineStarts.push_back(int(length));
    ++lines;
  }
  if (textWidth) *textWidth = whole.Result();
  return lines;
}

int FontNew::LayoutText(const char* text, float boxWidth, float x, float y, float z, uint32 colour, int alignH,
                        int alignV, float extraLineSpacing, bool downward, DeviceVertexBuffer* vertices) const {
  std::vector<int> lineStarts;
  const int lines = WrapLines(boxWidth, text, lineStarts, kFontSeparators);
  return LayoutText(text, lineStarts, lines, boxWidth, x, y, z, colour, alignH, alignV, extraLineSpacing, downward,
                    vertices);
}

int FontNew::LayoutText(const char* text, const std::vector<int>& lineStarts, int lines, float boxWidth, float x,
                        float y, float z, uint32 colour, int alignH, int alignV, float extraLineSpacing, bool downward,
                        DeviceVertexBuffer* vertices) const {
  if (!text || lines <= 0) return 0;
  if (size_t(lines) >= lineStarts.size()) lines = int(lineStarts.size()) - 1;
  if (lines <= 0) return 0;
  const int textLength = int(std::strlen(text));

  const float direction = downward ? 1.0f : -1.0f;
  const float totalHeight = std::trunc(float(lines - 1) * extraLineSpacing + float(lineHeight) * float(lines));
  if (alignV == FONT_ALIGN_MIDDLE)
    y -= direction * std::trunc(totalHeight * 0.5f);
  else if (alignV == FONT_ALIGN_BOTTOM)
    y -= direction * totalHeight;

  float spacing = 0;  // set by a justified line, kept for the lines after it
  int written = 0;
  for (int i = 0; i < lines; ++i) {
    const int from = std::clamp(lineStarts[size_t(i)], 0, textLength);
    const int to = std::clamp(lineStarts[size_t(i) + 1], from, textLength);
    const char* line = text + from;
    size_t length = size_t(to - from);
    if (length > 0 && line[length - 1] == ' ') --length;
    const float width = GetTextWidth(line, length);
    float lineX = x;
    if (alignH == FONT_ALIGN_CENTRE) {
      lineX = std::trunc(x - width * 0.5f);
    } else if (alignH == FONT_ALIGN_RIGHT) {
      lineX = x - width;
    } else if (alignH == FONT_ALIGN_JUSTIFY && length > 1) {
      spacing = (boxWidth - width) / float(length - 1);
    }
    const int emitted = EmitTextQuads(line, length, lineX, y, z, colour, spacing, vertices);
    written += emitted;
    if (size_t(emitted) < length) break;  // the buffer is full
    y += (float(lineHeight) + extraLineSpacing) * direction;
  }
  return written;
}

int FontNew::EmitTextQuads(const char* text, size_t length, float x, float y, float z, uint32 colour, float spacing,
                           DeviceVertexBuffer* vertices) const {
  int written = 0;
  for (size_t i = 0; i < length; ++i) {
    const float width = EmitGlyph(static_cast<unsigned char>(text[i]), x, y, z, colour, vertices);
    if (width < 0) break;
    ++written;
    x += width + spacing;
  }
  return written;
}

int FontNew::EmitTextQuads(const char* text, float x, float y, float z, uint32 colour, float spacing,
                           DeviceVertexBuffer* vertices) const {
  return text ? EmitTextQuads(text, std::strlen(text), x, y, z, colour, spacing, vertices) : 0;
}

float FontNew::EmitGlyph(unsigned char character, float x, float y, float z, uint32 colour,
                         DeviceVertexBuffer* vertices) const {
  if (!page || !vertices) return -1.0f;
  const VertexLayout& layout = vertices->GetLayout();
  if (layout.position == kNoVertexElement) return -1.0f;
  const int first = vertices->Reserve(4);
  if (first < 0) return -1.0f;

  const Glyph& glyph = glyphs[character];
  const float width = (glyph.umax - glyph.umin) * GetPageWidth() / scale;
  const float height = (glyph.vmax - glyph.vmin) * GetPageHeight() / scale;
  const bool screenSpace = (vertices->GetFormat() & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POSRHW;
  const float colourBits = std::bit_cast<float>(colour);

  auto put = [&](int k, float px, float py, float u, float v) {
    float* words = vertices->GetVertexPointer(first + k);
    if (!words) return;
    float* position = words + layout.position;
    position[0] = px;
    position[1] = py;
    position[2] = screenSpace ? 0.0f : z;
    if (screenSpace) position[3] = 1.0f;
    if (layout.diffuse != kNoVertexElement) words[layout.diffuse] = colourBits;
    if (layout.uv != kNoVertexElement) {
      words[layout.uv] = u;
      words[layout.uv + 1] = v;
    }
  };

  if (screenSpace) {
    // Pixel centres lie at half coordinates: the shift puts each texel on one pixel.
    const float left = x - 0.5f, top = y - 0.5f;
    put(0, left, top, glyph.umin, glyph.vmin);
    put(1, left + width, top, glyph.umax, glyph.vmin);
    put(2, left + width, top + height, glyph.umax, glyph.vmax);
    put(3, left, top + height, glyph.umin, glyph.vmax);
  } else {
    put(0, x, y, glyph.umin, glyph.vmin);
    put(1, x + width, y, glyph.umax, glyph.vmin);
    put(2, x + width, y - height, glyph.umax, glyph.vmax);
    put(3, x, y - height, glyph.umin, glyph.vmax);
  }
  return width;
}

bool InitTextBuffers(DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, int characterCount,
                     bool screenSpace, bool dynamic) {
  if (!vertices) return false;
  if (characterCount < 0 || characterCount > INT_MAX / 6) {
    LogPrintf("InitTextBuffers: %d characters asked for", characterCount);
    return false;
  }
  const uint32 format = screenSpace ? kFontScreenVertexFormat : kFontWorldVertexFormat;
  if (!vertices->Create(characterCount * 4, format, dynamic ? kFontDynamicUsage : kFontStaticUsage)) return false;
  return !indices || indices->Create(characterCount * 6, 0);
}
