#pragma once
// REF: a reference to another object. The raw value is the target's 32-bit
// ObjectId; its top 4 bits carry the signal pin the reference aims at. The value
// type is "entity of class" (0x10000 + class index): Entity unless the property
// is made for a narrower class.
//
// Text of an object's value: the target's id path relative to the root ("12",
// "3.12", "3.12-2" with pin 2, "0x<GlobalId>.12" inside a global branch), two
// blanks and the target's display name; "0" when the value names no live
// object. Reading takes the id path back (the display name is ignored): each
// number but the last names the owner of the next id system, and a path whose
// owner is gone reads as 0; a path of one number is taken as the id itself. A
// '-' and a digit before the first blank set the pin. Raw values print and read
// as signed decimal.
#include <string>

#include "core/ObjectId.h"
#include "core/ScalarProperty.h"

class RefProperty : public ScalarProperty {
 public:
  // A reference to any entity.
  RefProperty();
  // A reference restricted to a class: valueType is 0x10000 + its class index.
  explicit RefProperty(int valueType);

  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  int SetFromText(Entity* object, const char* text) override;
  int GetAsText(Entity* object, std::string& text) override;
  int GetType() const override { return PT_REF; }
};

// The id a reference text names (see above), 0 when none.
ObjectId ParseReferenceText(const char* text);
