#include "core/MemoryWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

MemoryWriter::MemoryWriter(int capacity)
    : buffer_(new char[size_t(std::max(capacity, 0)) + 1]()), capacity_(std::max(capacity, 0)) {}

int MemoryWriter::VPrintf(const char* format, va_list args) {
  int room = capacity_ - position_;
  int count = vsnprintf(buffer_.get() + position_, size_t(room) + 1, format, args);
  if (count < 0 || count > room) {
    cut_ = true;
    return 0;
  }
  position_ += count;
  return count;
}

int MemoryWriter::PutChar(int byte) {
  if (position_ >= capacity_) {
    cut_ = true;
    return -1;
  }
  buffer_[position_++] = char(byte);
  return byte & 0xFF;
}

int MemoryWriter::Write(const void* buffer, int count) {
  int n = std::clamp(count, 0, capacity_ - position_);
  if (n < count) cut_ = true;
  if (n > 0) std::memcpy(buffer_.get() + position_, buffer, size_t(n));
  position_ += n;
  return n;
}
