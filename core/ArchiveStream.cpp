#include "core/ArchiveStream.h"

#include "core/ArchiveCache.h"
#include "core/FileSystem.h"
#include "core/Scrambler.h"

void RemoveCarriageReturnsBeforeLineFeeds(std::vector<uint8_t>& bytes) {
  size_t kept = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
  bytes.resize(kept);
}

bool ArchiveStream::Open(const char* memberPath, int flags) {
  path = memberPath;
  FixedString resolved, archivePath, member;
  FileSystem::Get()->ResolvePath(resolved, memberPath);
  if (!FileSystem::SplitArchivePath(resolved.text, archivePath, member)) return false;
  ZipArchive* archive = ArchiveCache::Get(archivePath.text);
  if (!archive || !archive->Unpack(member.text, bytes)) return false;
  if (flags & READ_DESCRAMBLE) Scrambler().Descramble(bytes.data(), bytes.size());
  if (!(flags & READ_BINARY)) RemoveCarriageReturnsBeforeLineFeeds(bytes);
  data_ = bytes.data();
  size_ = int(bytes.size());
  position_ = 0;
  return true;
}
