#include "core/ValueType.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ClassType.h"
#include "core/Format.h"
#include "core/NumberParsers.h"

namespace {

struct ValueTypeInfo {
  const char* name;
  ValueElement element;
  int words;
};

// Indexed by code; the order is the script language's type numbering.
const ValueTypeInfo kValueTypes[VT_COUNT] = {
    {"void", ELEMENT_NONE, 0},        {"int", ELEMENT_NONE, 1},
    {"float", ELEMENT_NONE, 1},       {"bool", ELEMENT_NONE, 1},
    {"char", ELEMENT_NONE, 1},        {"int2", ELEMENT_INT, 2},
    {"float2", ELEMENT_FLOAT, 2},     {"int3", ELEMENT_INT, 3},
    {"float3", ELEMENT_FLOAT, 3},     {"quaternion", ELEMENT_FLOAT, 4},
    {"entity", ELEMENT_NONE, 1},      {"string", ELEMENT_CHAR, 1},
    {"class", ELEMENT_NONE, 1},       {"function", ELEMENT_NONE, 1},
    {"operator", ELEMENT_NONE, 0},    {"array", ELEMENT_NONE, 0},
    {"classtype", ELEMENT_NONE, 1},   {"vref", ELEMENT_NONE, 1},
    {"string64", ELEMENT_CHAR, 8},  // 64 bytes of text in whole words
};

bool IsTableCode(int code) { return code >= 0 && code < VT_COUNT; }

Word ReadWord(const void* value, int index) {
  Word word;
  std::memcpy(&word, static_cast<const Word*>(value) + index, sizeof(word));
  return word;
}

void WriteWord(void* value, int index, Word word) {
  std::memcpy(static_cast<Word*>(value) + index, &word, sizeof(word));
}

void AppendFormatted(std::string& text, const char* format, auto number) {
  char buffer[64];
  snprintf(buffer, sizeof(buffer), format, number);
  text += buffer;
}

void JoinInts(const void* value, int count, std::string& text) {
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    AppendFormatted(text, "%i", int32(ReadWord(value, i)));
  }
}

void JoinFloats(const void* value, int count, std::string& text) {
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    AppendFixedFloat(text, WordToFloat(ReadWord(value, i)), 6);
  }
}

constexpr const char* kListSeparators = " ,)\n";
constexpr int kMaxListItems = 4;
constexpr int kMaxItemLength = 63;

}  // namespace

int ValueTypeSize(int code) {
  if (IsTableCode(code)) return kValueTypes[code].words;
  if (code == VT_STRING64_ALIAS) return kValueTypes[VT_STRING64].words;
  if (code >= VT_ENTITY_OF_CLASS) return 1;
  return 0;
}

ValueElement ValueTypeElement(int code) {
  if (IsTableCode(code)) return kValueTypes[code].element;
  if (code == VT_STRING64_ALIAS) return ELEMENT_CHAR;
  return ELEMENT_NONE;
}

int ValueTypeFromName(const char* name) {
  if (!name) return VT_VOID;
  for (int code = 0; code < VT_COUNT; ++code)
    if (std::strcmp(kValueTypes[code].name, name) == 0) return code;
  if (ClassType* found = FindClass(name)) return VT_ENTITY_OF_CLASS + found->GetClassIndex();
  return VT_VOID;
}

const char* ValueTypeName(int code) {
  if (IsTableCode(code)) return kValueTypes[code].name;
  if (code == VT_STRING64_ALIAS) return kValueTypes[VT_STRING64].name;
  if (code >= VT_ENTITY_OF_CLASS) {
    if (ClassType* found = GetClassByIndex(code - VT_ENTITY_OF_CLASS)) return found->GetName();
  }
  return "Unknown";
}

void ValueToText(int code, const void* value, std::string& text) {
  text.clear();
  if (code >= VT_ENTITY_OF_CLASS) code = VT_ENTITY;
  switch (code) {
    case VT_INT:
    case VT_ENTITY:
      AppendFormatted(text, "%d", int32(ReadWord(value, 0)));
      break;
    case VT_FLOAT:
      JoinFloats(value, 1, text);
      break;
    case VT_BOOL:
      text += ReadWord(value, 0) ? '1' : '0';
      break;
    case VT_CHAR:
      // The character 0 is the empty text, not a text holding a NUL.
      if (char c = char(ReadWord(value, 0))) text += c;
      break;
    case VT_INT2:
      JoinInts(value, 2, text);
      break;
    case VT_INT3:
      JoinInts(value, 3, text);
      break;
    case VT_FLOAT2:
      JoinFloats(value, 2, text);
      break;
    case VT_FLOAT3:
      JoinFloats(value, 3, text);
      break;
    case VT_QUATERNION:
      JoinFloats(value, 4, text);
      break;
    case VT_STRING:
    case VT_ARRAY:
      if (const char* source = WordToPointer<const char>(ReadWord(value, 0))) text = source;
      break;
    default:
      break;
  }
}

bool TextToValue(int code, const char* text, void* value) {
  if (!text) text = "";
  if (code >= VT_ENTITY_OF_CLASS) code = VT_ENTITY;
  int ints[kMaxListItems];
  float floats[kMaxListItems];
  auto storeInts = [&](int wanted) {
    if (ParseIntList(text, kMaxListItems, ints) != wanted) return false;
    for (int i = 0; i < wanted; ++i) WriteWord(value, i, Word(ints[i]));
    return true;
  };
  auto storeFloats = [&](int wanted) {
    if (ParseFloatList(text, kMaxListItems, floats) != wanted) return false;
    for (int i = 0; i < wanted; ++i) WriteWord(value, i, FloatToWord(floats[i]));
    return true;
  };
  switch (code) {
    case VT_INT:
    case VT_BOOL:
    case VT_ENTITY:
      WriteWord(value, 0, Word(std::atoi(text)));
      return true;
    case VT_FLOAT:
      WriteWord(value, 0, FloatToWord(float(std::atof(text))));
      return true;
    case VT_CHAR:
      WriteWord(value, 0, Word(int32(static_cast<signed char>(text[0]))));
      return true;
    case VT_INT2:
      return storeInts(2);
    case VT_INT3:
      return storeInts(3);
    case VT_FLOAT2:
      return storeFloats(2);
    case VT_FLOAT3:
      return storeFloats(3);
    case VT_QUATERNION:
      return storeFloats(4);
    case VT_STRING:
      WriteWord(value, 0, PointerToWord(text));
      return true;
    default:
      return true;
  }
}

int ParseIntList(const char* text, int count, int* out) {
  return ParseInts(text, kListSeparators, out, count > kMaxListItems ? kMaxListItems : count, kMaxItemLength);
}

int ParseFloatList(const char* text, int count, float* out) {
  return ParseFloats(text, kListSeparators, out, count > kMaxListItems ? kMaxListItems : count, kMaxItemLength);
}
