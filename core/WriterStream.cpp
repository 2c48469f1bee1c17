#include "core/WriterStream.h"

#include <cstring>

int WriterStream::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = VPrintf(format, args);
  va_end(args);
  return count;
}

int WriterStream::WriteString(const char* text) { return Write(text, int(std::strlen(text))); }
