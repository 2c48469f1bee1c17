#pragma once
// Reading short lists of numbers from text ("1,2", "0.5 1 2"): the text is cut
// with SplitIntoTokens at any of the separators, each piece cut to maxLength
// characters, and every piece converted the way the C library's atoi and atof
// do (leading blanks skipped, trailing junk ignored, no digits give 0).
// Pieces the text does not hold are 0.
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

// Fills out[0..count-1] (count at most 4) and returns the number of pieces read.
int ParseInts(const char* text, const char* separators, int32_t* out, int count, int maxLength = 1023);
int ParseFloats(const char* text, const char* separators, float* out, int count, int maxLength = 1023);
// The same at double precision, for text that must read back exactly.
int ParseDoubles(const char* text, const char* separators, double* out, int count, int maxLength = 1023);

// Two, three or four pieces as a vector; ParseFloat4 gives x, y, z, w.
int2 ParseInt2(const char* text, const char* separators);
float2 ParseFloat2(const char* text, const char* separators);
int3 ParseInt3(const char* text, const char* separators);
float3 ParseFloat3(const char* text, const char* separators);
quaternion ParseFloat4(const char* text, const char* separators);
