#pragma once
// The one-word property kinds: INT, BOOL, ENUM, BITFIELD and COLOR here, FLOAT
// and REF in their own files. Their raw value is one 32-bit word and each may
// store one default word; the default test compares the object's current value
// with it through the kind's own comparison.
//
// Text forms (what scene files store and the editor shows):
//   INT, ENUM, BITFIELD  decimal; read with atoi (junk reads as 0)
//   BOOL                 read with atoi; the object's value prints "1" when its
//                        low byte is non-zero, else "0" (so 256 prints "0"),
//                        while a raw value prints in decimal
//   COLOR                0xAARRGGBB in upper-case hex, at least six digits (eight
//                        with a non-zero alpha); read as hex in either case, a
//                        text without hex digits stores nothing
// ENUM and BITFIELD also give the editor their item names from the hint: value
// i of an enumeration, bit 1 << i of a bit field ("bitfield:" before the names
// is skipped).
#include <string>
#include <vector>

#include "core/Property.h"

class ScalarProperty : public Property {
 public:
  void SetDefaultValue(const void* value) override;
  bool IsAtDefault(Entity* object) override;
  int ValuesDiffer(const void* a, const void* b) override;
  // An object's value goes to and from text through the kind's ValueToText
  // and TextToValue; both answer the value size.
  int SetFromText(Entity* object, const char* text) override;
  int GetAsText(Entity* object, std::string& text) override;
  Word GetDefaultWord() const { return defaultWord; }

 protected:
  static Word WordOf(const void* value);
  // Reads the object's value as one word.
  Word ReadWord(Entity* object);

  Word defaultWord = 0;
};

class IntProperty : public ScalarProperty {
 public:
  IntProperty() { valueType = VT_INT; }

  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  int GetType() const override { return PT_INT; }
};

class BoolProperty : public IntProperty {
 public:
  BoolProperty() { valueType = VT_BOOL; }

  int GetAsText(Entity* object, std::string& text) override;
  int GetType() const override { return PT_BOOL; }
};

// An integer whose hint names its values (ENUM) or its bits (BITFIELD).
class NamedItemsProperty : public IntProperty {
 public:
  void ParseHint() override;
  int GetItemCount() const { return int(items.size()); }
  // Null outside 0 .. GetItemCount() - 1.
  const char* GetItemName(int index) const;

 private:
  std::vector<std::string> items;
};

class EnumProperty : public NamedItemsProperty {
 public:
  int GetType() const override { return PT_ENUM; }
};

class BitfieldProperty : public NamedItemsProperty {
 public:
  int GetType() const override { return PT_BITFIELD; }
};

class ColorProperty : public ScalarProperty {
 public:
  ColorProperty() { valueType = VT_INT; }

  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  // A text without hex digits stores nothing.
  int SetFromText(Entity* object, const char* text) override;
  int GetType() const override { return PT_COLOR; }
};
