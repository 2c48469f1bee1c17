#include "core/Format.h"

#include <cstdio>

namespace {

constexpr int kTempSize = 4096;
char g_tempBuffers[2][kTempSize];
int g_tempToggle = 0;

std::string g_sharedBuffer;

}  // namespace

const char* FormatTempV(const char* format, va_list args) {
  g_tempToggle ^= 1;
  FormatClampedV(g_tempBuffers[g_tempToggle], kTempSize, format, args);
  return g_tempBuffers[g_tempToggle];
}

const char* FormatTemp(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatTempV(format, args);
  va_end(args);
  return text;
}

std::string FormatStringV(const char* format, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  int count = vsnprintf(small, sizeof(small), format, args);
  std::string text;
  if (count >= int(sizeof(small))) {
    text.resize(size_t(count));
    vsnprintf(text.data(), size_t(count) + 1, format, again);
  } else if (count > 0) {
    text.assign(small, size_t(count));
  }
  va_end(again);
  return text;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

const char* FormatStringShared(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_sharedBuffer = FormatStringV(format, args);
  va_end(args);
  return g_sharedBuffer.c_str();
}

int FormatClampedV(char* buffer, int size, const char* format, va_list args) {
  if (size <= 0) return 0;
  int count = vsnprintf(buffer, size_t(size), format, args);
  if (count < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return count < size ? count : size;
}

int FormatClamped(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = FormatClampedV(buffer, size, format, args);
  va_end(args);
  return count;
}
