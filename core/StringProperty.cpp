#include "core/StringProperty.h"

#include <cstring>

namespace {

const char* PointerOf(const void* value) {
  const char* text;
  std::memcpy(&text, value, sizeof(text));
  return text;
}

const char* TextOf(const void* value) {
  const char* text = PointerOf(value);
  return text ? text : "";
}

}  // namespace

int StringProperty::ValuesDiffer(const void* a, const void* b) {
  if (PointerOf(a) == PointerOf(b)) return 0;
  int order = std::strcmp(TextOf(a), TextOf(b));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int StringProperty::GetVariableSize(const void* value) { return int(std::strlen(TextOf(value))) + 1; }

int StringProperty::CopyVariable(const void* value, void* buffer) {
  int bytes = GetVariableSize(value);
  std::memcpy(buffer, TextOf(value), bytes);
  return bytes;
}

void StringProperty::ValueToText(const void* value, std::string& text) { text = TextOf(value); }

void StringProperty::TextToValue(const char* text, void* value) { std::memcpy(value, &text, sizeof(text)); }

int StringProperty::SetFromText(Entity* object, const char* text) {
  WriteValue(object, &text);
  return GetValueSize();
}

int StringProperty::GetAsText(Entity* object, std::string& text) {
  const char* current = nullptr;
  ReadValue(object, &current);
  text = current ? current : "";
  return int(text.size());
}
