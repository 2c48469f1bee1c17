/*
 * Opens a zip member as an in-memory read stream: the path is resolved and split, the member is
 * unpacked whole, optionally descrambled, and stripped of carriage returns before line feeds
 * unless it is read as binary.
 */
#include "core/ArchiveStream.h"

#include "core/ArchiveCache.h"
#include "core/FileSystem.h"
#include "core/Scrambler.h"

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
