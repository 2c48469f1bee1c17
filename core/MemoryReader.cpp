#include "core/MemoryReader.h"

#include <algorithm>
#include <cstring>

MemoryReader::MemoryReader(const void* data, int size)
    : data_(static_cast<const unsigned char*>(data)), size_(std::max(size, 0)) {}

int MemoryReader::GetChar() {
  if (position_ >= size_) return -1;
  return data_[position_++];
}

void MemoryReader::UngetChar() {
  if (position_ > 0) --position_;
}

int MemoryReader::Read(void* buffer, int count) {
  int n = std::clamp(count, 0, size_ - position_);
  if (n > 0) std::memcpy(buffer, data_ + position_, size_t(n));
  position_ += n;
  return n;
}

void MemoryReader::Seek(int position) { position_ = std::clamp(position, 0, size_); }

StringReader::StringReader(const char* text) : MemoryReader(text, int(std::strlen(text))) {}

int StringReader::GetChar() {
  if (position_ >= size_) return -1;
  return static_cast<signed char>(data_[position_++]);
}
