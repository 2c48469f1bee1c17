#include "platform/SignalSafeText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void SignalSafeText::Clear() {
  length_ = 0;
  overflowed_ = false;
  if (capacity_ > 0) buffer_[0] = '\0';
}

void SignalSafeText::Append(const char* text, size_t length) {
  if (capacity_ == 0) {
    overflowed_ = overflowed_ || length > 0;
    return;
  }
  for (size_t i = 0; i < length; ++i) {
    if (length_ + 1 >= capacity_) {
      overflowed_ = true;
      break;
    }
    buffer_[length_++] = text[i];
  }
  buffer_[length_] = '\0';
}

void SignalSafeText::Append(const char* text) {
  if (text) Append(text, SignalSafeLength(text));
}

void SignalSafeText::AppendChar(char c) { Append(&c, 1); }

void SignalSafeText::AppendHex(uint64_t value, int minDigits, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[16];
  int count = 0;
  do {
    reversed[count++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) AppendChar('0');
  while (count > 0) AppendChar(reversed[--count]);
}

void SignalSafeText::AppendDecimal(int64_t value) {
  // Work on the magnitude as unsigned so that the most negative value has one.
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  if (value < 0) AppendChar('-');
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) AppendChar(reversed[--count]);
}

size_t SignalSafeLength(const char* text) {
  size_t length = 0;
  while (text && text[length]) ++length;
  return length;
}

const char* SignalSafeBaseName(const char* path) {
  const char* base = path;
  for (const char* c = path; c && *c; ++c)
    if (*c == '/') base = c + 1;
  return base;
}

bool SignalSafeWrite(int descriptor, const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = write(descriptor, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    length -= size_t(written);
  }
  return true;
}

bool SignalSafeWriteFile(const char* path, const char* text, size_t length) {
  int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  bool written = SignalSafeWrite(file, text, length);
  return close(file) == 0 && written;
}

bool SignalSafeWriteStandardError(const char* text, size_t length) {
  return SignalSafeWrite(STDERR_FILENO, text, length);
}

}  // namespace platform
