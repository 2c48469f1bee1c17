/*
 * Turns text held in memory into numbers with the results of atof and atoi, without needing a
 * terminating NUL. AtofRange tries std::from_chars on text that starts with a digit, '.' or '-',
 * and otherwise copies at most kPieceLimit characters into a terminated buffer for atof. AtoiRange
 * does its own digit loop. ParsePieces cuts a line at single spaces and converts each piece with
 * one of those two functions. TextLineCursor hands out LF-separated lines one at a time.
 */
#include "render/MeshTextNumbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The longest piece ParseFloats and ParseInts look at.
constexpr long kPieceLimit = 1023;

// Accepts the same set as isspace in the C locale: space, tab, LF, VT, FF and CR.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

double AtofThroughLibrary(const char* begin, const char* end) {
  char buffer[kPieceLimit + 1];
  // Capping the length leaves room for the NUL, so a longer text is read as its first 1023
  // characters.
  size_t length = size_t(std::min<long>(end - begin, kPieceLimit));
  std::memcpy(buffer, begin, length);
  buffer[length] = 0;
  return std::atof(buffer);
}

}  // namespace

double AtofRange(const char* begin, const char* end) {
  const char* at = begin;
  while (at < end && IsCSpace(*at)) ++at;
  // An empty or all-blank range gives 0, as atof does.
  if (at == end) return 0.0;
  char first = *at;
  if ((first >= '0' && first <= '9') || first == '.' || first == '-') {
    double value = 0.0;
    auto [stop, error] = std::from_chars(at, end, value);
    // from_chars knows no hex prefix ("0x1A" stops at the x) and leaves the value
    // alone on overflow; the library answers both as atof does.
    bool hexPrefix = stop < end && (*stop == 'x' || *stop == 'X');
    if (error == std::errc() && !hexPrefix) return value;
  }
  // Passes the original begin, so atof skips the blanks again by itself.
  return AtofThroughLibrary(begin, end);
}

int32_t AtoiRange(const char* begin, const char* end) {
  const char* at = begin;
  while (at < end && IsCSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // strtol saturates at the range of long; atoi then keeps the low 32 bits.
  unsigned long long magnitude = 0;
  // A negative number may reach LONG_MAX + 1, so LONG_MIN stays representable. Where long is 64
  // bits, "99999999999999999999" saturates to LONG_MAX, and its low 32 bits read as -1.
  const unsigned long long limit = negative ? (unsigned long long)(LONG_MAX) + 1 : (unsigned long long)(LONG_MAX);
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    magnitude = magnitude * 10 + unsigned(*at - '0');
    if (magnitude > limit) {
      magnitude = limit;
      while (at < end && *at >= '0' && *at <= '9') ++at;
      break;
    }
  }
  // Negating in unsigned arithmetic before the cast also yields LONG_MIN.
  long value = negative ? long(0 - magnitude) : long(magnitude);
  return int32_t(uint32_t(uint64_t(value)));
}

namespace {

template <typename T, typename Convert>
void ParsePieces(const char* begin, const char* end, T* out, int count, Convert convert) {
  int piece = 0;
  const char* at = begin;
  while (piece < count && at < end) {
    // Only ' ' separates pieces, so a tab stays inside a piece, and two spaces in a row give an
    // empty piece that converts to 0.
    const char* stop = static_cast<const char*>(std::memchr(at, ' ', size_t(end - at)));
    if (!stop) stop = end;
    out[piece++] = convert(at, std::min(stop, at + kPieceLimit));
    // Steps over exactly one separator.
    at = stop < end ? stop + 1 : end;
  }
  for (; piece < count; ++piece) out[piece] = T(0);
}

}  // namespace

void ParseFloatPieces(const char* begin, const char* end, float* out, int count) {
  ParsePieces(begin, end, out, count, [](const char* b, const char* e) { return float(AtofRange(b, e)); });
}

void ParseIntPieces(const char* begin, const char* end, int32_t* out, int count) {
  ParsePieces(begin, end, out, count, AtoiRange);
}

bool TextLineCursor::Next(const char*& lineBegin, const char*& lineEnd) {
  if (at_ >= end_) return false;
  lineBegin = at_;
  const char* stop = static_cast<const char*>(std::memchr(at_, '\n', size_t(end_ - at_)));
  lineEnd = stop ? stop : end_;
  // A final LF moves the cursor to the end, so "a\n" yields the one line "a" and then false.
  at_ = stop ? stop + 1 : end_;
  return true;
}
