#pragma once
// printf-style formatting helpers.
//
// FormatTemp writes into one of two static 4096-byte buffers, switching buffer
// on every call: a returned text stays valid until the next-but-one call, so two
// results can be used together (as in one log line) but must not be kept. Texts
// longer than 4095 characters are cut. FormatStringShared formats into one
// shared buffer valid until its next call; FormatString returns its own copy.
// Neither of those two cuts. All of these are for the main thread only.
//
// FormatClamped formats into a caller's buffer and tells whether it was cut.
#include <cstdarg>
#include <cstddef>
#include <string>

const char* FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FormatTempV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
const char* FormatStringShared(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends value as printf's "%.<decimals>f" writes it (exactly rounded, "-0.0",
// "nan", "inf" alike), without going through a format string; decimals 0-20.
void AppendFixed(std::string& text, double value, int decimals);
// The same for a float, the same text; up to 9 decimals without a general
// conversion (saves write every float of a scene this way).
void AppendFixedFloat(std::string& text, float value, int decimals);
// Appends value formatted by a float display format: "%f" and "%0.Nf"/"%.Nf"
// take the fast path above, any other format goes through printf.
void AppendFloatFormatted(std::string& text, const char* format, double value);

// Formats at most size bytes into buffer, terminator included (size > 0).
// Returns the character count, or size when the text was cut (the buffer then
// holds the first size - 1 characters and a terminator).
int FormatClamped(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatClampedV(char* buffer, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
