// The string and string64 type functions.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/StringPool.h"
#include "core/TextHelpers.h"
#include "script/ScriptValueWords.h"
#include "script/ValueTypeNatives.h"

namespace script_ops {

namespace {

const char* TextOf(Word word) {
  const char* text = WordToText(word);
  return text ? text : "";
}

// One scratch text for every result, so that composing allocates only while
// it grows.
std::string& StartText(const char* first) {
  static std::string scratch;
  scratch.assign(first);
  return scratch;
}

Word StoreText(const std::string& text) { return TextToWord(StringPoolStore(text.c_str())); }

// "a followed by b" results, written straight into the pool.
Word StoreJoined(const char* a, const char* b, size_t bLength) {
  return TextToWord(StringPoolStoreJoined(a, std::strlen(a), b, bLength));
}

// "a followed by the formatted value" results.
template <typename... Values>
Word AppendFormatted(const char* text, const char* format, Values... values) {
  char printed[160];
  int length = std::snprintf(printed, sizeof(printed), format, values...);
  return StoreJoined(text, printed, std::min(size_t(std::max(length, 0)), sizeof(printed) - 1));
}

// A string64 value's text, its terminator supplied when the 64 bytes lack one.
std::string String64Of(const Word* words) {
  const char* bytes = reinterpret_cast<const char*>(words);
  return std::string(bytes, strnlen(bytes, kString64Bytes - 1));
}

}  // namespace

Word* StringAdd(Word* top) {
  const char* b = TextOf(top[-1]);
  top[-2] = StoreJoined(TextOf(top[-2]), b, std::strlen(b));
  return top - 1;
}

Word* StringRemove(Word* top) {
  const char* a = TextOf(top[-2]);
  const char* b = TextOf(top[-1]);
  std::string& result = StartText(a);
  if (const char* found = std::strstr(a, b)) result.erase(size_t(found - a), std::strlen(b));
  top[-2] = StoreText(result);
  return top - 1;
}

Word* StringEqual(Word* top) {
  top[-2] = BoolToWord(strcasecmp(TextOf(top[-2]), TextOf(top[-1])) == 0);
  return top - 1;
}

Word* StringNotEqual(Word* top) {
  top[-2] = BoolToWord(strcasecmp(TextOf(top[-2]), TextOf(top[-1])) != 0);
  return top - 1;
}

Word* StringGreater(Word* top) {
  top[-2] = BoolToWord(strcasecmp(TextOf(top[-2]), TextOf(top[-1])) > 0);
  return top - 1;
}

Word* StringLess(Word* top) {
  top[-2] = BoolToWord(strcasecmp(TextOf(top[-2]), TextOf(top[-1])) < 0);
  return top - 1;
}

Word* StringAddFloat(Word* top) {
  top[-2] = AppendFormatted(TextOf(top[-2]), "%f", double(WordToFloat(top[-1])));
  return top - 1;
}

Word* StringAddInt(Word* top) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), WordToInt(top[-1])).ptr;
  top[-2] = StoreJoined(TextOf(top[-2]), digits, size_t(end - digits));
  return top - 1;
}

Word* StringAddBool(Word* top) {
  top[-2] = StoreJoined(TextOf(top[-2]), top[-1] ? "1" : "0", 1);
  return top - 1;
}

Word* StringToLower(Word* top) {
  std::string& result = StartText(TextOf(top[-1]));
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  top[-1] = StoreText(result);
  return top;
}

Word* StringToString64(Word* top) {
  const char* text = TextOf(top[-1]);
  Word* value = top - 1;
  char copy[kString64Bytes];
  CopyString(copy, text, sizeof(copy));  // text is read before its word is overwritten
  std::memset(value, 0, kString64Words * sizeof(Word));
  std::memcpy(value, copy, std::strlen(copy));
  return top - 1 + kString64Words;
}

Word* StringAddFloat2(Word* top) {
  top[-3] = AppendFormatted(TextOf(top[-3]), "(%f,%f)", double(WordToFloat(top[-2])), double(WordToFloat(top[-1])));
  return top - 2;
}

Word* StringAddFloat3(Word* top) {
  top[-4] = AppendFormatted(TextOf(top[-4]), "(%f,%f,%f)", double(WordToFloat(top[-3])),
                            double(WordToFloat(top[-2])), double(WordToFloat(top[-1])));
  return top - 3;
}

Word* String64Add(Word* top) {
  Word* a = top - 2 * kString64Words;
  std::string b = String64Of(top - kString64Words);
  char* text = String64Text(a);
  text[kString64Bytes - 1] = '\0';
  AppendString(text, b.c_str(), kString64Bytes);
  return top - kString64Words;
}

Word* String64Equal(Word* top) {
  Word* a = top - 2 * kString64Words;
  bool equal = strncasecmp(String64Text(a), String64Text(top - kString64Words), kString64Bytes - 1) == 0;
  a[0] = BoolToWord(equal);
  return a + 1;
}

Word* String64NotEqual(Word* top) {
  Word* a = top - 2 * kString64Words;
  bool equal = strncasecmp(String64Text(a), String64Text(top - kString64Words), kString64Bytes - 1) == 0;
  a[0] = BoolToWord(!equal);
  return a + 1;
}

Word* String64ToString(Word* top) {
  Word* value = top - kString64Words;
  value[0] = StoreText(StartText(String64Of(value).c_str()));
  return value + 1;
}

}  // namespace script_ops
