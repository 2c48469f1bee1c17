#include "core/FixedString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

// Every operation composes into a local buffer first, so that its arguments
// may point into this record.
void FixedString::Store(const char* composed) {
  length = uint32_t(CopyString(text, composed, kCapacity));
}

void FixedString::Assign(const char* source) {
  char composed[kCapacity];
  CopyString(composed, source, kCapacity);
  Store(composed);
}

void FixedString::Concat(const char* a, const char* b) {
  char composed[kCapacity];
  CopyString(composed, a, kCapacity);
  AppendString(composed, b, kCapacity);
  Store(composed);
}

void FixedString::ConcatFixed(const char* a, const FixedString& f) { Concat(a, f.text); }

void FixedString::CopyFrom(const char* source, FixedString& out) {
  Concat(text, source);
  if (&out != this) out = *this;
}

void FixedString::AssignFileName(const char* path) {
  if (!path) path = "";
  const char* slash = strrchr(path, '/');
  Assign(slash ? slash + 1 : path);
}

void FixedString::SetExtension(const char* ext) {
  char composed[kCapacity];
  CopyString(composed, text, kCapacity);
  if (const char* dot = FindExtensionDot(composed)) composed[dot - composed] = 0;
  AppendString(composed, ".", kCapacity);
  AppendString(composed, ext, kCapacity);
  Store(composed);
}

void FixedString64::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text, kCapacity, format, args);
  va_end(args);
  if (written < 0) {
    text[0] = 0;
    length = -1;
    return;
  }
  length = written < int(kCapacity) ? written : int(kCapacity) - 1;
}
