#pragma once
// Number reading for the mesh file readers, over a line held in memory
// ([begin, end), no terminating NUL needed). Results are those of the C
// library's atof (as float) and atoi and of ParseFloats / ParseInts with the
// separator " " (NumberParsers.h): leading blanks skipped, trailing junk
// ignored, no digits give 0, pieces cut at 1023 characters; an empty piece
// between two blanks counts as a piece. Plain decimals are converted without
// copying; anything else (a '+', hex, inf, nan) goes through the C library.
#include <cstdint>

// atof of the text from begin, not reading past end.
double AtofRange(const char* begin, const char* end);
// atoi of the text from begin, not reading past end.
int32_t AtoiRange(const char* begin, const char* end);

// Up to count pieces separated by ' '; pieces the line does not hold are 0.
void ParseFloatPieces(const char* begin, const char* end, float* out, int count);
void ParseIntPieces(const char* begin, const char* end, int32_t* out, int count);

// Walks the lines of a text held in memory; a last line without LF counts.
class TextLineCursor {
 public:
  TextLineCursor(const char* begin, const char* end) : at_(begin), end_(end) {}
  // The next line without its LF; false at the end of the text.
  bool Next(const char*& lineBegin, const char*& lineEnd);
  const char* Position() const { return at_; }
  void SetPosition(const char* at) { at_ = at; }

 private:
  const char* at_;
  const char* end_;
};
