#include "core/Format.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <cstdio>

namespace {

constexpr int kTempSize = 4096;
char g_tempBuffers[2][kTempSize];
int g_tempToggle = 0;

std::string g_sharedBuffer;

}  // namespace

const char* FormatTempV(const char* format, va_list args) {
  g_tempToggle ^= 1;
  FormatClampedV(g_tempBuffers[g_tempToggle], kTempSize, format, args);
  return g_tempBuffers[g_tempToggle];
}

const char* FormatTemp(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatTempV(format, args);
  va_end(args);
  return text;
}

std::string FormatStringV(const char* format, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  int count = vsnprintf(small, sizeof(small), format, args);
  std::string text;
  if (count >= int(sizeof(small))) {
    text.resize(size_t(count));
    vsnprintf(text.data(), size_t(count) + 1, format, again);
  } else if (count > 0) {
    text.assign(small, size_t(count));
  }
  va_end(again);
  return text;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

const char* FormatStringShared(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_sharedBuffer = FormatStringV(format, args);
  va_end(args);
  return g_sharedBuffer.c_str();
}

int FormatClampedV(char* buffer, int size, const char* format, va_list args) {
  if (size <= 0) return 0;
  int count = vsnprintf(buffer, size_t(size), format, args);
  if (count < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return count < size ? count : size;
}

int FormatClamped(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = FormatClampedV(buffer, size, format, args);
  va_end(args);
  return count;
}

void AppendFixed(std::string& text, double value, int decimals) {
  // The longest double in fixed notation: sign, 309 digits, point, decimals.
  char buffer[340];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error == std::errc())
    text.append(buffer, end);
  else
    text += FormatString("%.*f", decimals, value);
}

void AppendFixedFloat(std::string& text, float value, int decimals) {
  // A float has 24 significant bits and 10^9 needs 21 more (its factor 5^9), so
  // the float times 10^decimals is exact in a double, and rounding that to a
  // whole number (to nearest, ties to even) is the rounding printf does on the
  // exact value.
  static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals >= 0 && decimals <= 9 && std::isfinite(value)) {
    const double scaled = std::nearbyint(std::fabs(double(value)) * kScales[decimals]);
    if (scaled < 1e19) {  // within an unsigned 64-bit number
      uint64_t digits = uint64_t(scaled);
      char buffer[48];
      char* const end = buffer + sizeof buffer;
      char* start = end;
      for (int i = 0; i < decimals; ++i, digits /= 10) *--start = char('0' + digits % 10);
      if (decimals > 0) *--start = '.';
      do {
        *--start = char('0' + digits % 10);
        digits /= 10;
      } while (digits);
      if (std::signbit(value)) *--start = '-';
      text.append(start, end);
      return;
    }
  }
  AppendFixed(text, double(value), decimals);
}

namespace {

// The decimals of "%f" (6), "%.Nf" and "%0.Nf" (N one digit); -1 for any other format.
int FixedDecimalsOf(const char* format) {
  if (!format || format[0] != '%') return -1;
  const char* p = format + 1;
  if (p[0] == 'f' && p[1] == '\0') return 6;
  if (p[0] == '0') ++p;
  if (p[0] == '.' && p[1] >= '0' && p[1] <= '9' && p[2] == 'f' && p[3] == '\0') return p[1] - '0';
  return -1;
}

}  // namespace

void AppendFloatFormatted(std::string& text, const char* format, double value) {
  int decimals = FixedDecimalsOf(format);
  if (decimals >= 0)
    AppendFixed(text, value, decimals);
  else
    text += FormatString(format, value);
}
