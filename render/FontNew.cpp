#include "render/FontNew.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceTextureFile.h"
#include "resources/ResourceRegistry.h"

ClassType* FontNew::ClassRecord = nullptr;

namespace {

constexpr const char* kStyleSuffixes[FontNew::kStyleCount] = {"", "b", "i", "bi", "B", "bB", "iB", "biB"};
constexpr int kCharSetCapacity = 256;

struct CharSet {
  std::string text;
  bool read = false;
};

CharSet& ProcessCharSet() {
  static CharSet charSet;
  return charSet;
}

FileSystem* Files() { return ResourceRef::GetFileSystem(); }

// The decimal number at the start of text (optional sign), saturated to int.
int ParseSize(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

int SizeFromOptions(const char* options) {
  if (!options || !options[0] || !options[1]) return 0;
  return ParseSize(options + 1);
}

uint32 StyleFromOptions(const char* options) {
  uint32 flags = 0;
  if (!options) return flags;
  if (std::strchr(options, 'b')) flags |= FONT_STYLE_BOLD;
  if (std::strchr(options, 'i')) flags |= FONT_STYLE_ITALIC;
  if (std::strchr(options, 'B')) flags |= FONT_STYLE_BIG_B;
  return flags;
}

std::string SizedOptions(int size, int style) {
  const char* suffix = "";
  if (style >= 0 && style < FontNew::kStyleCount)
    suffix = kStyleSuffixes[style];
  else
    LogPrintf("FontNew: style %d is not one of 0-%d; using the plain style's files", style, FontNew::kStyleCount - 1);
  char options[32];
  std::snprintf(options, sizeof options, "_%d%s", size, suffix);
  return options;
}

uint32 ReadU32(const unsigned char* bytes) {
  return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}

float ReadFloat(const unsigned char* bytes) { return std::bit_cast<float>(ReadU32(bytes)); }

// The whole glyph file, or false when it does not open.
bool ReadGlyphFile(const char* path, std::vector<unsigned char>& bytes) {
  FileSystem* files = Files();
  std::unique_ptr<ReaderStream> stream(files ? files->OpenRead(path, READ_BINARY) : nullptr);
  if (!stream) return false;
  int length = stream->GetSize();
  bytes.assign(size_t(length > 0 ? length : 0), 0);
  int read = bytes.empty() ? 0 : stream->Read(bytes.data(), int(bytes.size()));
  bytes.resize(size_t(read > 0 ? read : 0));
  return true;
}

void CleanUpFontNewClass() { ProcessCharSet() = CharSet(); }

}  // namespace

FontNew::FontNew(const char* name, const char* options)
    : ResourceRef(name, options), size(SizeFromOptions(options)), styleFlags(StyleFromOptions(options)) {
  LoadCharSet();
  LoadFont(name);
}

FontNew::FontNew(const char* name, int size, int style)
    : ResourceRef(name, SizedOptions(size, style).c_str()), size(size), styleFlags(uint32(style)) {
  LoadCharSet();
  LoadFont(name);
}

FontNew::~FontNew() { DeletePage(); }

ClassType* FontNew::GetClass() const { return ClassRecord ? ClassRecord : ResourceRef::GetClass(); }

void FontNew::DeletePage() {
  delete page;
  page = nullptr;
}

void FontNew::Load() { LoadFont(GetPath()); }

void FontNew::FreeContent() { DeletePage(); }

uint32_t FontNew::GetMemoryUsage() {
  return uint32_t(kGlyphTableBytes) + (page ? uint32_t(page->GetMemorySize()) : 0u);
}

void FontNew::LoadCharSet() {
  CharSet& charSet = ProcessCharSet();
  FileSystem* files = Files();
  if (charSet.read || !files || !files->Exists("char_set.txt")) return;
  std::unique_ptr<ReaderStream> stream(files->OpenRead("char_set.txt", 0));
  if (!stream) return;
  char buffer[kCharSetCapacity];
  int read = stream->Read(buffer, kCharSetCapacity);
  charSet.text.assign(buffer, size_t(read > 0 ? read : 0));
  charSet.read = true;
}

const std::string& FontNew::GetCharSet() { return ProcessCharSet().text; }

std::string FontNew::GetPageFileName(const char* name, const char* extension) const {
  std::string stem = name ? name : "";
  if (const char* dot = FindExtensionDot(stem.c_str())) stem.resize(size_t(dot - stem.c_str()));
  return stem + GetOptions() + extension;
}

bool FontNew::LoadFont(const char* name) {
  DeletePage();
  for (Glyph& glyph : glyphs) glyph = Glyph();
  lineHeight = secondValue = thirdValue = 0;
  scale = 1.0f;

  std::string pageName = GetPageFileName(name, ".png");
  std::string glyphName = GetPageFileName(name, ".dat");
  FileSystem* files = Files();
  std::vector<unsigned char> bytes;
  if (!files || !files->Exists(pageName.c_str()) || !ReadGlyphFile(glyphName.c_str(), bytes)) {
    LogPrintf("Font '%s': page '%s' or glyph file '%s' is missing", GetPath(), pageName.c_str(),
              glyphName.c_str());
    return false;
  }
  // A short file would leave part of the table unread: refuse it whole.
  if (bytes.size() < size_t(kGlyphFileBytes)) {
    LogPrintf("Font '%s': glyph file '%s' holds %zu bytes, %d expected", GetPath(), glyphName.c_str(), bytes.size(),
              kGlyphFileBytes);
    return false;
  }

  std::string error;
  page = DecodeTexture(pageName.c_str(), kFontPageFormat, kFontPageKind, 0, error);
  if (!page) {
    LogPrintf("Font '%s': cannot decode page '%s': %s", GetPath(), pageName.c_str(), error.c_str());
    return false;
  }
  for (int i = 0; i < kGlyphCount; ++i) {
    const unsigned char* record = bytes.data() + i * 16;
    glyphs[i] = Glyph{ReadFloat(record), ReadFloat(record + 4), ReadFloat(record + 8), ReadFloat(record + 12)};
  }
  const unsigned char* values = bytes.data() + kGlyphTableBytes;
  lineHeight = int32(ReadU32(values));
  secondValue = int32(ReadU32(values + 4));
  thirdValue = int32(ReadU32(values + 8));
  return true;
}

float FontNew::GetPageWidth() const { return page ? float(page->GetSize().x) : 1.0f; }

float FontNew::GetPageHeight() const { return page ? float(page->GetSize().y) : 1.0f; }

void RegisterFontNewClass() {
  if (FontNew::ClassRecord) return;
  RegisterResourceRefClass();
  auto* type = new ClassType("FontNew", nullptr, &FontNew::ClassRecord);
  FontNew::ClassRecord = type;
  type->SetParent(ResourceRef::ClassRecord);
  type->SetCleanupHook(&CleanUpFontNewClass);
  RegisterResourceExtension("ttf");
}
