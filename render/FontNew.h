#pragma once
// FontNew: the resource kind for bitmap fonts. A font is named like a TrueType
// file ("ttf") but is never rendered from outlines: each size and style comes
// as a pre-rendered page image with a binary glyph table beside it. For a font
// at path P with options O, both sit next to P without its extension:
//   P - ext + O + ".png"   the page (decoded as a device texture)
//   P - ext + O + ".dat"   256 glyph rectangles of 16 bytes (umin, vmin, umax,
//                          vmax as little-endian floats, texture coordinates
//                          in the page, character codes 0-255 in order), then
//                          three 32-bit values: line height and two more that
//                          are kept for the page's maker.
// A glyph's rectangle is also its advance: glyphs are laid side by side with
// no kerning or bearing.
//
// The font measures text, wraps it into lines and writes glyph quads into
// device vertex buffers (text plates, debug text). Screen-space buffers
// (VERTEX_POSRHW) get pixel positions shifted by -0.5 so texels land on
// pixels; other buffers get positions in their own space with y growing up.
// Without a page, widths are measured with a page width of 1 and no quads are
// written.
//
// The font owns its page; it lives in the render library because it makes
// device textures and fills device buffers. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"
#include "resources/ResourceRef.h"

class DeviceTexture;
class DeviceVertexBuffer;
class DeviceIndexBuffer;

// Horizontal and vertical alignment of LayoutText.
enum FontAlignH : int { FONT_ALIGN_LEFT = 0, FONT_ALIGN_CENTRE = 1, FONT_ALIGN_RIGHT = 2, FONT_ALIGN_JUSTIFY = 3 };
enum FontAlignV : int { FONT_ALIGN_TOP = 0, FONT_ALIGN_MIDDLE = 1, FONT_ALIGN_BOTTOM = 2 };

// Style flags read from the option letters.
enum FontStyleFlag : uint32 { FONT_STYLE_BOLD = 1, FONT_STYLE_ITALIC = 2, FONT_STYLE_BIG_B = 32 };

// The vertex formats and usages of text buffers.
constexpr uint32 kFontScreenVertexFormat = 42;  // VERTEX_POSRHW | VERTEX_DIFFUSE | VERTEX_UV1
constexpr uint32 kFontWorldVertexFormat = 41;   // VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1
constexpr uint32 kFontStaticUsage = 0x80000;    // start empty
constexpr uint32 kFontDynamicUsage = 0xC0000;   // dynamic, start empty
// The engine format code of font pages, and the device texture kind.
constexpr int kFontPageFormat = 7;
constexpr int kFontPageKind = 2;

// Where LayoutText and WrapLines break: every caller passes these.
constexpr const char* kFontSeparators = " -_\n\t\r";

class FontNew : public ResourceRef {
 public:
  static ClassType* ClassRecord;
  static constexpr int kGlyphCount = 256;
  static constexpr int kGlyphTableBytes = kGlyphCount * 16;
  static constexpr int kGlyphFileBytes = kGlyphTableBytes + 12;
  static constexpr int kStyleCount = 8;

  struct Glyph {
    float umin = 0, vmin = 0, umax = 0, vmax = 0;
  };

  // Options as text plates give them: '_', the size in decimal, then style
  // letters ('b' bold, 'i' italic, 'B'). Options shorter than two characters
  // give size 0. Loads the page at once.
  FontNew(const char* name, const char* options);
  // Options "_<size><suffix>" from the style index (0-7: "", "b", "i", "bi",
  // "B", "bB", "iB", "biB"); the style flags hold the index itself. An index
  // outside the table is logged and takes no suffix.
  FontNew(const char* name, int size, int style);
  static FontNew* FontNewSized(const char* name, int size, int style) { return new FontNew(name, size, style); }
  ~FontNew() override;

  ClassType* GetClass() const override;
  // Reads the page and glyph table again (the old page goes first).
  void Load() override;
  // Drops the page.
  void FreeContent() override;
  // The glyph table and the page's memory.
  uint32_t GetMemoryUsage() override;

  // Reads "char_set.txt" (up to 256 bytes, text mode) into the process-wide
  // character set when it has not been read yet and the file exists.
  static void LoadCharSet();
  // The character set read so far ("" when none).
  static const std::string& GetCharSet();
  // Drops the old page and glyphs, then reads the glyph file and decodes the
  // page of `name` with this font's options. False (no page, glyphs cleared)
  // when either file is missing, the glyph file is shorter than
  // kGlyphFileBytes, or the page cannot be decoded.
  bool LoadFont(const char* name);
  // P without its last extension + options + extension (".png", ".dat").
  std::string GetPageFileName(const char* name, const char* extension) const;

  // --- measuring and layout (FontNew_layout.cpp) ---
  // The widest line of text (lines end at '\n').
  float GetTextWidth(const char* text) const;
  float GetTextWidth(const char* text, size_t length) const;
  // Greedy word wrap into lines no wider than maxWidth where the words allow
  // (a word wider than the box stands alone). lineStarts receives the offset of
  // every line start followed by the end of the last line, so line i runs from
  // lineStarts[i] to lineStarts[i + 1]. Returns the line count. With
  // textWidth, also GetTextWidth of the whole text, from the same pass.
  int WrapLines(float maxWidth, const char* text, std::vector<int>& lineStarts,
                const char* separators = kFontSeparators, float* textWidth = nullptr) const;
  // Wraps text into boxWidth, aligns it about (x, y) and writes its glyph quads.
  // `downward` says y grows down the screen (screen space). The result is the
  // number of glyph quads written.
  int LayoutText(const char* text, float boxWidth, float x, float y, float z, uint32 colour, int alignH,
                 int alignV, float extraLineSpacing, bool downward, DeviceVertexBuffer* vertices) const;
  // The same on lines already wrapped: lineStarts as WrapLines gave them for
  // `lines` lines (offsets past the text's end are cut to it), so a caller that
  // keeps its wrap never wraps twice.
  int LayoutText(const char* text, const std::vector<int>& lineStarts, int lines, float boxWidth, float x, float y,
                 float z, uint32 colour, int alignH, int alignV, float extraLineSpacing, bool downward,
                 DeviceVertexBuffer* vertices) const;
  // One glyph quad per character from (x, y, z), advancing by each glyph's
  // width plus spacing. Stops when the buffer is full; returns the quads
  // written.
  int EmitTextQuads(const char* text, size_t length, float x, float y, float z, uint32 colour, float spacing,
                    DeviceVertexBuffer* vertices) const;
  int EmitTextQuads(const char* text, float x, float y, float z, uint32 colour, float spacing,
                    DeviceVertexBuffer* vertices) const;
  // Appends the four vertices of one glyph and returns its width; -1 when
  // nothing was written (no page, or no room in the buffer).
  float EmitGlyph(unsigned char character, float x, float y, float z, uint32 colour,
                  DeviceVertexBuffer* vertices) const;

  // --- fields ---
  DeviceTexture* GetPage() const { return page; }
  int GetSize() const { return size; }
  uint32 GetStyleFlags() const { return styleFlags; }
  int GetLineHeight() const { return lineHeight; }
  int32 GetSecondValue() const { return secondValue; }
  int32 GetThirdValue() const { return thirdValue; }
  float GetScale() const { return scale; }
  const Glyph& GetGlyph(unsigned char character) const { return glyphs[character]; }
  // The page's image size; 1 x 1 without a page.
  float GetPageWidth() const;
  float GetPageHeight() const;

 private:
  void DeletePage();
  // Width in page pixels of one glyph, unscaled.
  float GlyphWidth(unsigned char character) const;
  // The same with the page width asked once by a caller measuring many.
  float GlyphWidth(unsigned char character, float pageWidth) const {
    return (glyphs[character].umax - glyphs[character].umin) * pageWidth;
  }

  DeviceTexture* page = nullptr;
  int32 size = 0;
  uint32 styleFlags = 0;
  int32 lineHeight = 0;
  int32 secondValue = 0;
  int32 thirdValue = 0;
  float scale = 1.0f;
  Glyph glyphs[kGlyphCount];
};

// Sizes a text vertex buffer for characterCount quads (4 vertices each) in the
// screen-space or world format, dynamic or static, starting empty; then, when
// that worked and an index buffer is given, that one for 6 indices each.
bool InitTextBuffers(DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, int characterCount,
                     bool screenSpace, bool dynamic);

// Registers "FontNew" (parent ResourceRef; no factory) and the resource
// extension "ttf". The class clean-up forgets the character set.
void RegisterFontNewClass();
