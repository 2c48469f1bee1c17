// Conversions between values and text, and the string functions of the
// built-in function library. Indexes and lengths are checked against the text
// before any byte is read: outside the text a function answers 0, the empty
// text or the part that lies inside.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/IdPath.h"
#include "core/StringPool.h"
#include "script/ScriptFunctions.h"
#include "script/ValueTypeNatives.h"

namespace script_library {

namespace {

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

template <typename... Values>
const char* StoreFormatted(const char* format, Values... values) {
  char text[192];
  std::snprintf(text, sizeof(text), format, values...);
  return StringPoolStore(text);
}

// Reads a number the way atof does and moves past the next ','; a missing
// part reads as 0.
float ReadPart(const char*& cursor) {
  if (!cursor) return 0.0f;
  float value = float(std::atof(cursor));
  cursor = std::strchr(cursor, ',');
  if (cursor) ++cursor;
  return value;
}

}  // namespace

int32 Ftoi(float x) { return script_ops::TruncateToInt(x); }
float Itof(int32 x) { return float(x); }

// As the C runtime's atoi, with values beyond the int range held at its ends
// instead of undefined.
int32 Atoi(const char* text) {
  long value = std::strtol(TextOrEmpty(text), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int32(value);
}

float Atof(const char* text) { return float(std::atof(TextOrEmpty(text))); }
const char* Itoa(int32 x) { return StoreFormatted("%d", x); }
const char* Ftoa(float x) { return StoreFormatted("%f", double(x)); }
const char* Vtoa(float3 v) { return StoreFormatted("(%f,%f,%f)", double(v.x), double(v.y), double(v.z)); }

const char* Ptoa(ObjectId id) {
  IdPath path;
  char text[IdPath::kTextCapacity] = "";
  if (path.FromId(id, 0)) path.ToText(text, sizeof(text));
  return StringPoolStore(text);
}

// The text "vtoa" writes: the opening character is skipped, then x, y and z
// separated by ','.
float3 Atov(const char* text) {
  text = TextOrEmpty(text);
  const char* cursor = text[0] ? text + 1 : nullptr;
  float x = ReadPart(cursor);
  float y = ReadPart(cursor);
  float z = ReadPart(cursor);
  return float3(x, y, z);
}

float3 V2toV3(float2 v) { return float3(v.x, v.y, 0.0f); }
float2 V3toV2(float3 v) { return float2(v.x, v.y); }

int32 Strlen(const char* text) { return int32(std::strlen(TextOrEmpty(text))); }

int32 Getchr(const char* text, int32 index) {
  text = TextOrEmpty(text);
  if (index < 0 || size_t(index) >= std::strlen(text)) return 0;
  return int32(static_cast<signed char>(text[index]));
}

const char* Str(int32 character) {
  const char text[2] = {char(character & 0xFF), '\0'};
  return StringPoolStore(text);
}

int32 Strstr(const char* text, const char* part) {
  text = TextOrEmpty(text);
  const char* found = std::strstr(text, TextOrEmpty(part));
  return found ? int32(found - text) : -1;
}

const char* Substr(const char* text, int32 start, int32 length) {
  text = TextOrEmpty(text);
  size_t size = std::strlen(text);
  if (start < 0 || size_t(start) > size || length <= 0) return StringPoolStore("");
  // Composed away from the pool: the text may lie where the result goes.
  std::string part(text + start, std::min(size - size_t(start), size_t(length)));
  return StringPoolStore(part.c_str());
}

}  // namespace script_library
