#include "core/NumberParsers.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "core/Assertion.h"
#include "core/Format.h"
#include "core/TextHelpers.h"

namespace {

constexpr int kMaxPieces = 4;
constexpr int kPieceCapacity = 1024;

// Splits into local piece buffers (emptied, so a missing piece reads as 0) and
// hands each piece to convert.
template <typename T, typename Convert>
int ParsePieces(const char* text, const char* separators, T* out, int count, int maxLength, Convert convert) {
  if (!ENGINE_CHECK(count >= 0 && count <= kMaxPieces && maxLength >= 0 && maxLength < kPieceCapacity,
                    FormatString("ParseNumbers: unsupported count %d or piece length %d", count, maxLength).c_str()))
    return 0;
  char buffers[kMaxPieces][kPieceCapacity];
  for (auto& buffer : buffers) buffer[0] = 0;
  char* pieces[kMaxPieces] = {buffers[0], buffers[1], buffers[2], buffers[3]};
  int found = SplitIntoTokens(text, separators, pieces, count, maxLength);
  for (int i = 0; i < count; ++i) out[i] = convert(pieces[i]);
  return found;
}

// atof's answer for a piece. Plain decimal numbers (all a saved file holds) go
// through from_chars, which rounds as correctly and is several times faster;
// whatever it reads differently (a leading blank or plus, hexadecimal,
// infinities, out of range) goes to atof itself.
double PieceToDouble(const char* piece) {
  const char* digits = piece + (*piece == '-');
  if ((*digits >= '0' && *digits <= '9') || *digits == '.') {
    double value = 0.0;
    auto [end, error] = std::from_chars(piece, piece + std::strlen(piece), value);
    if (error == std::errc() && *end != 'x' && *end != 'X') return value;
  }
  return atof(piece);
}

}  // namespace

int ParseInts(const char* text, const char* separators, int32_t* out, int count, int maxLength) {
  return ParsePieces(text, separators, out, count, maxLength, [](const char* piece) { return int32_t(atoi(piece)); });
}

int ParseFloats(const char* text, const char* separators, float* out, int count, int maxLength) {
  return ParsePieces(text, separators, out, count, maxLength, [](const char* piece) { return float(PieceToDouble(piece)); });
}

int ParseDoubles(const char* text, const char* separators, double* out, int count, int maxLength) {
  return ParsePieces(text, separators, out, count, maxLength, [](const char* piece) { return PieceToDouble(piece); });
}

int2 ParseInt2(const char* text, const char* separators) {
  int32_t v[2];
  ParseInts(text, separators, v, 2);
  return {v[0], v[1]};
}

float2 ParseFloat2(const char* text, const char* separators) {
  float v[2];
  ParseFloats(text, separators, v, 2);
  return {v[0], v[1]};
}

int3 ParseInt3(const char* text, const char* separators) {
  int32_t v[3];
  ParseInts(text, separators, v, 3);
  return {v[0], v[1], v[2]};
}

float3 ParseFloat3(const char* text, const char* separators) {
  float v[3];
  ParseFloats(text, separators, v, 3);
  return {v[0], v[1], v[2]};
}

quaternion ParseFloat4(const char* text, const char* separators) {
  float v[4];
  ParseFloats(text, separators, v, 4);
  return {v[0], v[1], v[2], v[3]};
}
