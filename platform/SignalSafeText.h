#pragma once
// Text built inside a signal handler: a fixed buffer the caller provides,
// filled by appends that never allocate, lock or touch the C library's stdio
// or locale state. When the buffer is full further text is dropped (the text
// stays NUL-terminated); Overflowed() says so.
//   char storage[256];
//   SignalSafeText text(storage, sizeof storage);
//   text.Append("pc 0x"); text.AppendHex(pc, 8, true);
#include <cstddef>
#include <cstdint>

namespace platform {

class SignalSafeText {
 public:
  // Keeps no state outside the object, so a global one is constant-initialised.
  constexpr SignalSafeText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Clear();
  void Append(const char* text);
  void Append(const char* text, size_t length);
  void AppendChar(char c);
  // At least minDigits digits, zero-padded; every digit of value is kept.
  void AppendHex(uint64_t value, int minDigits, bool upperCase);
  void AppendDecimal(int64_t value);

  const char* Text() const { return length_ > 0 ? buffer_ : ""; }
  size_t Length() const { return length_; }
  bool Overflowed() const { return overflowed_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool overflowed_ = false;
};

// strlen and the end of a path's last '/', without the C library's string
// functions (which are not on the async-signal-safe list).
size_t SignalSafeLength(const char* text);
const char* SignalSafeBaseName(const char* path);
// Writes all of text to the descriptor, retrying short writes and EINTR.
bool SignalSafeWrite(int descriptor, const char* text, size_t length);
// Replaces the file's content by text (creating it); false when it cannot
// be opened or written.
bool SignalSafeWriteFile(const char* path, const char* text, size_t length);
bool SignalSafeWriteStandardError(const char* text, size_t length);

}  // namespace platform
