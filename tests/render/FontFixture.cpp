/*
 * Builds the shared environment of the font tests and the font files they load. SetUp brings up
 * the recording render device, a file system based on the temporary folder, the device texture,
 * vertex and index hooks, and the FontNew class. TearDown releases every font collected in `fonts`
 * before resetting global state and the device. GlyphFile packs one rectangle of four floats per
 * glyph code followed by three 32-bit values; WriteFont writes it beside a matching page image,
 * and MakeTestFont loads the pair. TextBuffer and UploadedWords size a vertex buffer and read back
 * what the device received.
 */
#include "FontFixture.h"

#include <bit>
#include <cstring>

#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/ImageFile.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/TextureDevice.h"

namespace {

void AppendU32(std::string& bytes, uint32_t value) {
  // Low byte first, so 16 becomes the bytes 16, 0, 0, 0.
  for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// White with alpha rising along x, so every glyph rectangle holds ink.
uint32 PagePixel(int x, int /*y*/, void* /*user*/) { return (uint32(x * 4) << 24) | 0xFFFFFF; }

}  // namespace

void FontTest::SetUp() {
  RenderDeviceTest::SetUp();
  RegisterResourcesSubsystem();
  ResetGlobalState();
  fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(temp.Path("").c_str());
  ASSERT_TRUE(Init(6, 640, 480));
  InstallDeviceTextureHooks();
  InstallDeviceVertexBufferHooks();
  InstallDeviceIndexBufferHooks();
  RegisterFontNewClass();
}

void FontTest::TearDown() {
  // Fonts are released first, before the global state reset and the device teardown.
  for (FontNew* font : fonts) font->Release();
  fonts.clear();
  ResetGlobalState();
  delete fileSystem;
  SetTextureDevice(nullptr);
  RenderDeviceTest::TearDown();
}

std::map<unsigned char, int> FontTest::TestWidths() {
  std::map<unsigned char, int> widths;
  for (int c = 'a'; c <= 'z'; ++c) widths[(unsigned char)c] = 6;
  for (int c = 'A'; c <= 'Z'; ++c) widths[(unsigned char)c] = 6;
  widths[' '] = 3;
  widths['-'] = 4;
  widths['_'] = 4;
  widths[0xE9] = 10;
  return widths;
}

std::string FontTest::GlyphFile(const std::map<unsigned char, int>& widths, int lineHeight, int second, int third) {
  std::string bytes;
  // A listed code gets the rectangle (0, 0) to (width / 64, 16 / 32); 'a' at 6 pixels gives umax
  // 0.09375 and vmax 0.5. Unlisted codes get four zeros.
  for (int c = 0; c < FontNew::kGlyphCount; ++c) {
    auto found = widths.find((unsigned char)c);
    float umax = found == widths.end() ? 0.0f : float(found->second) / kPageWidth;
    float vmax = found == widths.end() ? 0.0f : float(kGlyphHeight) / kPageHeight;
    // bit_cast stores each float's exact bit pattern, so reading it back gives the same float.
    for (float value : {0.0f, 0.0f, umax, vmax}) AppendU32(bytes, std::bit_cast<uint32_t>(value));
  }
  AppendU32(bytes, uint32_t(lineHeight));
  AppendU32(bytes, uint32_t(second));
  AppendU32(bytes, uint32_t(third));
  return bytes;
}

void FontTest::WriteFont(const std::string& stem, const std::string& options,
                         const std::map<unsigned char, int>& widths) {
  // The names match what FontNew derives from "fonts/test.ttf" with "_16": "fonts/test_16.dat" and
  // "fonts/test_16.png".
  temp.Write(stem + options + ".dat", GlyphFile(widths));
  ASSERT_TRUE(SaveImageFile(temp.Path(stem + options + ".png").c_str(), kPageWidth, kPageHeight, nullptr,
                            &PagePixel));
}

FontNew* FontTest::MakeTestFont() {
  WriteFont("fonts/test", "_16");
  auto* font = new FontNew("fonts/test.ttf", "_16");
  fonts.push_back(font);
  EXPECT_NE(font->GetPage(), nullptr);
  return font;
}

std::unique_ptr<DeviceVertexBuffer> FontTest::TextBuffer(int characters, bool screenSpace) {
  std::unique_ptr<DeviceVertexBuffer> buffer(device->CreateVertexBuffer());
  EXPECT_TRUE(InitTextBuffers(buffer.get(), nullptr, characters, screenSpace, false));
  return buffer;
}

std::vector<float> FontTest::UploadedWords(DeviceVertexBuffer* buffer) {
  EXPECT_TRUE(buffer->Upload());
  // Stride counts 4-byte words, so count times stride floats are copied. An empty buffer skips the
  // memcpy.
  std::vector<float> words(size_t(buffer->GetCount()) * size_t(buffer->GetStride()));
  if (!words.empty()) std::memcpy(words.data(), buffer->GetGfxBuffer()->Bytes(), words.size() * 4);
  return words;
}
