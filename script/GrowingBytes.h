#pragma once
// Bytes written through a cursor into one buffer that is made large enough
// before each piece: one check a piece (a listing line, a cache record)
// instead of one an append, and no zero fill of room that is written next.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class GrowingBytes {
 public:
  explicit GrowingBytes(size_t expected) { Grow(expected); }
  // The cursor, with room for `bytes` bytes behind it.
  char* Room(size_t bytes) {
    if (size_t(limit - cursor) < bytes) Grow(bytes);
    return cursor;
  }
  void MoveTo(char* end) { cursor = end; }
  void Append(const void* bytes, size_t count) {
    char* out = Room(count);
    std::memcpy(out, bytes, count);
    cursor = out + count;
  }
  const char* Limit() const { return limit; }
  std::string_view Text() const { return {buffer.get(), size_t(cursor - buffer.get())}; }

 private:
  // Not cleared first: only the written part is ever read.
  void Grow(size_t bytes) {
    size_t used = size_t(cursor - buffer.get());
    size_t capacity = std::max(used + bytes, size_t(limit - buffer.get()) * 2);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (used) std::memcpy(grown.get(), buffer.get(), used);
    buffer = std::move(grown);
    cursor = buffer.get() + used;
    limit = buffer.get() + capacity;
  }

  std::unique_ptr<char[]> buffer;
  char* cursor = nullptr;
  char* limit = nullptr;
};
