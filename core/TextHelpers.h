#pragma once
// Small text helpers used everywhere: bounded copies into fixed buffers,
// splitting a text into pieces, case-insensitive searching, a few in-place
// edits and a string checksum. All work on 8-bit NUL-terminated text; a null
// text counts as empty. Only the functions that return std::string allocate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Copies source to buffer + offset, never writing at or past buffer + capacity.
// Returns the new text length: offset plus the copied length when it fits;
// otherwise the text is cut, buffer[capacity - 1] is the terminator and
// capacity - 1 is returned. A capacity of 0 writes nothing and returns 0.
size_t BoundedStrCopy(char* buffer, const char* source, size_t offset, size_t capacity);
// BoundedStrCopy at offset 0.
size_t CopyString(char* buffer, const char* source, size_t capacity);
// BoundedStrCopy behind the buffer's current text; capacity is the whole buffer.
size_t AppendString(char* buffer, const char* source, size_t capacity);

// Cuts text into at most maxPieces pieces at any character of separators.
// Each piece is copied, cut to maxLength characters and terminated, into
// pieces[i] (each buffer holds at least maxLength + 1 bytes). Two separators
// in a row give an empty piece; a separator at the very end gives none.
// Returns the number of pieces made (0 for a null text or maxPieces < 1).
int SplitIntoTokens(const char* text, const char* separators, char* const* pieces, int maxPieces,
                    int maxLength);

// First character of text that is in set, or null.
const char* FindFirstOf(const char* text, const char* set);
// First place where word occurs in text, ignoring ASCII case; null for an
// empty text; an empty word matches at the start.
const char* FindSubstringNoCase(const char* text, const char* word);
// True when word is a whole entry of the ';'-separated list, ignoring ASCII
// case. False when either is null or empty.
bool IsInSemicolonList(const char* word, const char* list);

// The one case-insensitive comparison of names (resources, keys, symbols,
// signals): ASCII letters compare without case, every other byte by its
// unsigned value, so the order of names never depends on how they were
// written or on a locale. The hash agrees with the equality.
inline unsigned char FoldAsciiCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Negative, zero or positive as a sorts before, with or after b.
inline int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldAsciiCase(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldAsciiCase(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
// FNV-1a over the folded bytes.
inline size_t HashNoCase(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ FoldAsciiCase(static_cast<unsigned char>(c))) * 1099511628211ull;
  return size_t(hash);
}
// Function objects for ordered and hashed containers keyed by names.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return HashNoCase(text); }
};

// In-place edits.
void ReplaceChar(char* text, char from, char to);
void ToLowerAscii(char* text);
void ReplaceCharInString(std::string& text, char from, char to);
void RemoveChar(std::string& text, char c);

// Copies: without CR characters; with every LF turned into CR LF.
std::string StripCarriageReturns(const char* text);
std::string ExpandNewlines(const char* text);

// Copies source to target turning \" \\ \n \t into '"' '\\' LF TAB; any other
// backslash pair is dropped whole, as is a trailing backslash. The target
// needs room for the source's length plus the terminator (the result is never
// longer). Returns the target length; a null source leaves target untouched.
size_t UnescapeString(const char* source, char* target);

// Sum modulo 2^32 of the text's bytes read as little-endian 32-bit words, a
// last partial word padded with zero bytes ("abc" gives 0x00636261). Null or
// empty text gives 0. Compiled-script checksums are built on it, so the
// formula is fixed.
uint32_t StringChecksum(const char* text);
