#pragma once
// A reader stream on a file built into the program ("res://" + name, see
// EmbeddedFiles.h). The bytes belong to the program; no line-end conversion
// happens in either mode. Names are found without regard to case, but the
// kind of file asked for is told by the extension as written: only ".png"
// asks for a picture, so "icon_atlas.PNG" finds nothing.
#include "core/MemoryReader.h"

class EmbeddedStream : public MemoryReader {
 public:
  EmbeddedStream() : MemoryReader(nullptr, 0) {}

  // path is "res://" + name; false when the name is not a built-in file.
  bool Open(const char* path, bool binary);
};
