#include "core/EmbeddedStream.h"

#include "core/EmbeddedFiles.h"
#include "core/FileSystem.h"

bool EmbeddedStream::Open(const char* filePath, bool binary) {
  path = filePath;
  if (path.compare(0, 6, "res://") != 0) return false;
  const EmbeddedFile* file = FindEmbeddedFile(FileSystem::FindEmbeddedId(filePath + 6));
  if (!file) return false;
  data_ = file->data;
  size_ = file->size;
  position_ = 0;
  mode = binary ? STREAM_MODE_BINARY : STREAM_MODE_TEXT;
  return true;
}
