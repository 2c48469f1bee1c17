#include "core/MemoryReader.h"

#include <algorithm>
#include <cstring>

MemoryReader::MemoryReader(const void* data, int size)
    : data_(static_cast<const unsigned char*>(data)), size_(std::max(size, 0)) {
  plainMemory = true;
}

int MemoryReader::Read(void* buffer, int count) {
  int n = std::clamp(count, 0, size_ - position_);
  if (n > 0) std::memcpy(buffer, data_ + position_, size_t(n));
  position_ += n;
  return n;
}

bool MemoryReader::AppendUntil(std::string& text, int delimiter) {
  if (position_ >= size_) return false;
  text.append(RunUntil(delimiter));
  return true;
}

std::string_view MemoryReader::RunUntil(int delimiter) {
  const unsigned char* start = data_ + position_;
  size_t left = size_t(size_ - position_);
  // A delimiter outside 0-255 never matches a byte: the rest is taken.
  const void* found = delimiter >= 0 && delimiter <= 255 && left > 0 ? std::memchr(start, delimiter, left) : nullptr;
  size_t length = found ? size_t(static_cast<const unsigned char*>(found) - start) : left;
  position_ += int(length) + (found ? 1 : 0);
  return {reinterpret_cast<const char*>(start), length};
}

void MemoryReader::Seek(int position) { position_ = std::clamp(position, 0, size_); }

StringReader::StringReader(const char* text) : MemoryReader(text, int(std::strlen(text))) { plainMemory = false; }

int StringReader::GetChar() {
  if (position_ >= size_) return -1;
  return static_cast<signed char>(data_[position_++]);
}
