#include "core/StringWriter.h"

#include <cstdio>

int StringWriter::VPrintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int count = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (count < 0) return 0;
  if (count < int(sizeof small)) {
    text_.append(small, size_t(count));
    return count;
  }
  size_t start = text_.size();
  text_.resize(start + size_t(count) + 1);
  vsnprintf(&text_[start], size_t(count) + 1, format, args);
  text_.resize(start + size_t(count));
  return count;
}

int StringWriter::PutChar(int byte) {
  text_.push_back(char(byte));
  return byte & 0xFF;
}

int StringWriter::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  text_.append(static_cast<const char*>(buffer), size_t(count));
  return count;
}
