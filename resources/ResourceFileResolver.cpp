#include "resources/ResourceFileResolver.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/TextHelpers.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"

namespace {

// Shell-link layout: a 76-byte header whose first word is its own size, the
// link flags at offset 20; an optional target ID list (16-bit size, then that
// many bytes); then the link info, a 28-byte header of seven 32-bit words
// followed by its data, all offsets counted from the start of the link info.
constexpr uint32_t kShellLinkHeaderSize = 76;
constexpr int kLinkFlagsOffset = 20;
constexpr uint32_t kHasLinkTargetIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kLinkInfoHeaderSize = 28;
constexpr int kLocalBasePathOffsetField = 16;

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text >= 'A' && *text <= 'Z' ? char(*text + 32) : *text;
    if (a != *prefix) return false;
  }
  return true;
}

// The target of a text shortcut: its whole content without the line ends and
// blanks an editor leaves at the end.
void ReadTextShortcut(ReaderStream& stream, char* out, size_t size) {
  stream.Seek(0);
  int count = stream.Read(out, int(size - 1));
  if (count < 0) count = 0;
  out[count] = '\0';
  size_t length = std::strlen(out);
  while (length > 0 && std::strchr(" \t\r\n", out[length - 1])) out[--length] = '\0';
}

// The local base path of a shell link whose 76-byte header is in header. False
// for a link without link info and for any size or offset that does not fit
// the bytes the file holds.
bool ReadShellLinkTarget(ReaderStream& stream, const unsigned char* header, char* out, size_t size) {
  const int fileSize = stream.GetSize();
  uint32_t flags = ReadLittleEndian32(header + kLinkFlagsOffset);
  int position = int(kShellLinkHeaderSize);
  if (flags & kHasLinkTargetIdList) {
    unsigned char sizeBytes[2];
    if (stream.Read(sizeBytes, 2) != 2) return false;
    int idListSize = sizeBytes[0] | sizeBytes[1] << 8;
    position += 2 + idListSize;
    if (position > fileSize) return false;
    stream.Seek(position);
  }
  if (!(flags & kHasLinkInfo)) return false;

  unsigned char infoHeader[kLinkInfoHeaderSize];
  if (stream.Read(infoHeader, int(kLinkInfoHeaderSize)) != int(kLinkInfoHeaderSize)) return false;
  uint32_t infoSize = ReadLittleEndian32(infoHeader);
  uint32_t basePathOffset = ReadLittleEndian32(infoHeader + kLocalBasePathOffsetField);
  uint32_t available = uint32_t(fileSize - position);
  if (infoSize < kLinkInfoHeaderSize || infoSize > available) return false;
  if (basePathOffset < kLinkInfoHeaderSize || basePathOffset >= infoSize) return false;

  std::vector<unsigned char> info(infoSize);
  std::memcpy(info.data(), infoHeader, kLinkInfoHeaderSize);
  int rest = int(infoSize - kLinkInfoHeaderSize);
  if (stream.Read(info.data() + kLinkInfoHeaderSize, rest) != rest) return false;
  const char* target = reinterpret_cast<const char*>(info.data() + basePathOffset);
  size_t room = infoSize - basePathOffset;
  if (!std::memchr(target, '\0', room)) return false;
  CopyString(out, target, size);
  return true;
}

// Replaces out by the target of the shortcut; false when it cannot be read.
bool FollowShortcut(FileSystem& fileSystem, const char* shortcut, char* out, size_t size) {
  std::unique_ptr<ReaderStream> stream(fileSystem.OpenRead(shortcut, READ_BINARY));
  if (!stream) return false;
  unsigned char header[kShellLinkHeaderSize];
  int count = stream->Read(header, int(kShellLinkHeaderSize));
  if (count < 4 || ReadLittleEndian32(header) != kShellLinkHeaderSize) {
    ReadTextShortcut(*stream, out, size);
    return true;
  }
  if (count != int(kShellLinkHeaderSize)) return false;
  return ReadShellLinkTarget(*stream, header, out, size);
}

}  // namespace

bool ResolveResourceFile(const char* name, char* out, size_t size) {
  if (!out || size == 0) return false;
  if (!name) name = "";
  CopyString(out, name, size);
  const char* dot = FindExtensionDot(name);
  const bool registeredKind = dot && IsResourceExtension(dot + 1);

  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  if (!fileSystem) return registeredKind;
  if (StartsWithNoCase(name, "res://")) return FileSystem::FindEmbeddedId(name + 6) != 0 || registeredKind;

  for (int step = 0; !fileSystem->Exists(out); ++step) {
    std::string shortcut = ChangeExtension(out, "lnk");
    if (!fileSystem->Exists(shortcut.c_str())) return registeredKind;
    if (step == kMaxShortcutSteps) {
      LogPrintf("ResolveResourceFile: \"%s\" leads through more than %d shortcuts; given up at \"%s\"", name,
                kMaxShortcutSteps, shortcut.c_str());
      return false;
    }
    if (!FollowShortcut(*fileSystem, shortcut.c_str(), out, size)) return false;
  }
  return true;
}
