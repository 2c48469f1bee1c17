#pragma once
// A reader stream on one member of a zip archive (ArchiveCache.h), unpacked
// whole into memory when it opens. Text mode removes every CR directly
// followed by LF; descrambling runs over the whole member first. Reads,
// give-back and seeking are those of MemoryReader over the unpacked bytes.
// GetMode answers 0: the mode only shaped the bytes at open.
#include <cstdint>
#include <vector>

#include "core/MemoryReader.h"

class ArchiveStream : public MemoryReader {
 public:
  ArchiveStream() : MemoryReader(nullptr, 0) {}

  // path is resolved by the file system and split at ".zip/" or ".vrk/";
  // flags READ_BINARY and READ_DESCRAMBLE of FileSystem.h. False when the
  // archive or the member cannot be read.
  bool Open(const char* path, int flags);

 private:
  std::vector<uint8_t> bytes;
};

// Removes every CR that is directly followed by LF; a lone CR stays. Text
// read whole (archive members, disk files) goes through this one rule.
template <typename Bytes>
void RemoveCarriageReturnsBeforeLineFeeds(Bytes& bytes) {
  size_t kept = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
  bytes.resize(kept);
}
