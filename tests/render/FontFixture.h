#pragma once
// Fixture of the font tests: a render device on the recording backend with the
// device textures and buffers plugged in, a fresh file system on a temporary
// folder, an empty resource registry and the FontNew class registered.
//
// The test fonts are written by WriteFont: a 64 x 32 page whose glyphs all
// start at the left edge and are 16 pixels high, so a glyph's width in
// pixels is whatever the test asks (kTestWidths by default), and the line
// height is 16.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "device/RenderDeviceFixture.h"
#include "render/FontNew.h"

class DeviceVertexBuffer;
class FileSystem;

class FontTest : public RenderDeviceTest {
 protected:
  static constexpr int kPageWidth = 64;
  static constexpr int kPageHeight = 32;
  static constexpr int kGlyphHeight = 16;
  static constexpr int kLineHeight = 16;

  void SetUp() override;
  void TearDown() override;

  // Glyph widths in pixels: ' ' 3, '-' and '_' 4, '\xE9' 10, other letters 6.
  static std::map<unsigned char, int> TestWidths();
  // The glyph file bytes for those widths (glyphs not listed are zero).
  static std::string GlyphFile(const std::map<unsigned char, int>& widths, int lineHeight = kLineHeight,
                               int second = 11, int third = 5);
  // stem + options + ".png" and ".dat" for the test font.
  void WriteFont(const std::string& stem, const std::string& options,
                 const std::map<unsigned char, int>& widths = TestWidths());
  // A font "fonts/test.ttf" with options "_16" on the test files.
  FontNew* MakeTestFont();

  // A new vertex buffer sized by InitTextBuffers for `characters` quads.
  std::unique_ptr<DeviceVertexBuffer> TextBuffer(int characters, bool screenSpace);
  // The vertex words as the recording device received them on upload.
  static std::vector<float> UploadedWords(DeviceVertexBuffer* buffer);

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::vector<FontNew*> fonts;  // released in TearDown
};
