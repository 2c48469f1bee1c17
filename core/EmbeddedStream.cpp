#include "core/EmbeddedStream.h"

#include <cstring>

#include "core/EmbeddedFiles.h"
#include "core/FileSystem.h"

namespace {

// Pictures are kept apart from raw data; the kind is told by an extension of
// exactly ".png".
bool IsPicture(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && std::strcmp(dot, ".png") == 0;
}

}  // namespace

bool EmbeddedStream::Open(const char* filePath, bool binary) {
  path = filePath;
  if (path.compare(0, 6, "res://") != 0) return false;
  const char* name = filePath + 6;
  const EmbeddedFile* file = FindEmbeddedFile(FileSystem::FindEmbeddedId(name));
  if (!file || IsPicture(file->name) != IsPicture(name)) return false;
  data_ = file->data;
  size_ = file->size;
  position_ = 0;
  mode = binary ? STREAM_MODE_BINARY : STREAM_MODE_TEXT;
  return true;
}
