#pragma once
// Fixed-size text records. FixedString is the engine's path and name buffer:
// 260 bytes followed by the text length. Every operation keeps the text
// terminated and cuts what does not fit to 259 characters (the length is then
// 259); nothing allocates. Arguments may point into the record itself.
// FixedString64 is the 64-byte short text (63 characters and a terminator).
#include <cstddef>
#include <cstdint>

struct FixedString {
  static constexpr size_t kCapacity = 260;

  char text[kCapacity];
  uint32_t length;

  FixedString() : text{}, length(0) {}
  explicit FixedString(const char* source) { Assign(source); }

  void Assign(const char* source);
  // this = a followed by b.
  void Concat(const char* a, const char* b);
  // The same operation; kept under this name as well for the code that calls it so.
  void AssignConcat(const char* a, const char* b) { Concat(a, b); }
  // this = a followed by the text of f.
  void ConcatFixed(const char* a, const FixedString& f);
  // Appends source to this record, then copies the whole record to out.
  void CopyFrom(const char* source, FixedString& out);
  // The part of path after its last '/' (only '/' counts), or the whole path.
  void AssignFileName(const char* path);
  // Cuts at the last '.' anywhere in the text (when there is one), then
  // appends '.' and ext: "data/map" -> "data/map.png", "a.b/c" -> "a.png".
  void SetExtension(const char* ext);

 private:
  void Store(const char* composed);
};
static_assert(sizeof(FixedString) == 264);

struct FixedString64 {
  static constexpr size_t kCapacity = 64;

  char text[kCapacity];
  int32_t length;

  FixedString64() : text{}, length(0) {}

  // printf into the buffer. A text too long is cut to 63 characters (length
  // 63); a formatting error leaves an empty text and length -1.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
static_assert(sizeof(FixedString64) == 68);
