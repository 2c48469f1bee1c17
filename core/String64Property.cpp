#include "core/String64Property.h"

#include <cstring>

#include "core/TextHelpers.h"

namespace {

// The text of a 64-byte value, read no further than its end.
std::string String64Text(const void* value) {
  const char* chars = static_cast<const char*>(value);
  return std::string(chars, strnlen(chars, String64Property::kCapacity));
}

}  // namespace

int String64Property::ValuesDiffer(const void* a, const void* b) {
  int order = strncmp(static_cast<const char*>(a), static_cast<const char*>(b), kCapacity);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void String64Property::ValueToText(const void* value, std::string& text) { text = String64Text(value); }

void String64Property::TextToValue(const char* text, void* value) {
  char buffer[kCapacity] = {};
  CopyString(buffer, text, kCapacity);
  memcpy(value, buffer, kCapacity);
}

int String64Property::SetFromText(Entity* object, const char* text) {
  char buffer[kCapacity];
  TextToValue(text, buffer);
  WriteValue(object, buffer);
  return kCapacity;
}

int String64Property::GetAsText(Entity* object, std::string& text) {
  char buffer[kCapacity] = {};
  ReadValue(object, buffer);
  text = String64Text(buffer);
  return kCapacity;
}
