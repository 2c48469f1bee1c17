#include "core/ScalarProperty.h"

#include <cstdlib>
#include <cstring>

#include "core/Format.h"
#include "core/Log.h"

namespace {

// Hex text as the C library's "%X" reads it (blanks, an optional "0x", either
// case); false, and logged, when the text holds no hex digits.
bool ParseHexWord(const char* text, Word& word) {
  char* end = nullptr;
  unsigned long long value = text ? strtoull(text, &end, 16) : 0;
  if (!text || end == text) {
    LogPrintf("ColorProperty: \"%s\" is not a hexadecimal colour", text ? text : "");
    return false;
  }
  // A colour is 32 bits: larger numbers saturate, as a 32-bit strtoul does.
  word = Word(value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32(value));
  return true;
}

}  // namespace

Word ScalarProperty::WordOf(const void* value) {
  Word word;
  memcpy(&word, value, sizeof(word));
  return word;
}

Word ScalarProperty::ReadWord(Entity* object) {
  Word word = 0;
  ReadValue(object, &word);
  return word;
}

void ScalarProperty::SetDefaultValue(const void* value) {
  defaultWord = WordOf(value);
  stateFlags |= PROPERTY_HAS_DEFAULT;
}

bool ScalarProperty::IsAtDefault(Entity* object) {
  if (!HasDefault()) return false;
  Word current = ReadWord(object);
  return !ValuesDiffer(&current, &defaultWord);
}

// Every scalar kind is a 32-bit value; whether a getter sign- or zero-extended
// it into the word must not make equal values differ.
int ScalarProperty::ValuesDiffer(const void* a, const void* b) { return uint32(WordOf(a)) != uint32(WordOf(b)); }

int ScalarProperty::SetFromText(Entity* object, const char* text) {
  Word word = 0;
  TextToValue(text, &word);
  WriteValue(object, &word);
  return GetValueSize();
}

int ScalarProperty::GetAsText(Entity* object, std::string& text) {
  Word word = ReadWord(object);
  ValueToText(&word, text);
  return GetValueSize();
}

void IntProperty::ValueToText(const void* value, std::string& text) {
  text = std::to_string(int32(WordOf(value)));
}

void IntProperty::TextToValue(const char* text, void* value) {
  Word word = Word(atoi(text ? text : ""));
  memcpy(value, &word, sizeof(word));
}


int BoolProperty::GetAsText(Entity* object, std::string& text) {
  text.assign(1, (ReadWord(object) & 0xFF) ? '1' : '0');
  return GetValueSize();
}

void NamedItemsProperty::ParseHint() {
  items.clear();
  const char* list = hint.c_str();
  // A type word may stand before the names ("spacenum:enum:COLLISION,AREA").
  if (strncmp(list, "bitfield:", 9) == 0) list += 9;
  else if (strncmp(list, "enum:", 5) == 0) list += 5;
  if (!*list) return;
  for (;;) {
    const char* comma = strchr(list, ',');
    if (!comma) {
      items.emplace_back(list);
      return;
    }
    items.emplace_back(list, comma);
    list = comma + 1;
  }
}

const char* NamedItemsProperty::GetItemName(int index) const {
  return index >= 0 && index < GetItemCount() ? items[index].c_str() : nullptr;
}

void ColorProperty::ValueToText(const void* value, std::string& text) {
  text = FormatString("%06X", uint32(WordOf(value)));
}

void ColorProperty::TextToValue(const char* text, void* value) {
  Word word;
  if (ParseHexWord(text, word)) memcpy(value, &word, sizeof(word));
}

int ColorProperty::SetFromText(Entity* object, const char* text) {
  Word word;
  if (ParseHexWord(text, word)) WriteValue(object, &word);
  return GetValueSize();
}
