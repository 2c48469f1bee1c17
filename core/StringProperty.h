#pragma once
// StringProperty: a text-valued property. Its raw value is one word holding a
// pointer to NUL-terminated text (a null pointer reads as ""). Setting from text
// hands the caller's pointer to the setter, which must copy what it keeps. Texts
// keep no default, so a string property is never "at its default".
#include "core/Property.h"

class StringProperty : public Property {
 public:
  StringProperty() { valueType = VT_STRING; }

  // Byte-wise text order: -1, 0 or 1.
  int ValuesDiffer(const void* a, const void* b) override;
  // The text length plus its terminator.
  int GetVariableSize(const void* value) override;
  // Copies the text with its terminator; returns that many bytes.
  int CopyVariable(const void* value, void* buffer) override;
  void ValueToText(const void* value, std::string& text) override;
  // Stores the text pointer itself: the text must outlive the value.
  void TextToValue(const char* text, void* value) override;
  int SetFromText(Entity* object, const char* text) override;
  // Returns the text length.
  int GetAsText(Entity* object, std::string& text) override;
  int GetType() const override { return PT_STRING; }
};
