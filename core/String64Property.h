#pragma once
// STRING64: a short text held in place, a 64-byte character array (up to 63
// characters and the terminator; longer texts are cut to 63). Values compare in
// byte-wise text order and keep no default. Setting from text hands the setter
// a full 64-byte value built from the text, never the caller's shorter buffer.
#include <string>

#include "core/Property.h"

class String64Property : public Property {
 public:
  static constexpr int kCapacity = 64;

  String64Property() { valueType = VT_STRING64; }

  int ValuesDiffer(const void* a, const void* b) override;
  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  int SetFromText(Entity* object, const char* text) override;
  int GetAsText(Entity* object, std::string& text) override;
  int GetType() const override { return PT_STRING64; }
};
