#pragma once
// Small text helpers used everywhere: bounded copies into fixed buffers,
// splitting a text into pieces, case-insensitive searching, a few in-place
// edits and a string checksum. All work on 8-bit NUL-terminated text; a null
// text counts as empty. Only the functions that return std::string allocate.
#include <cstddef>
#include <cstdint>
#include <string>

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
