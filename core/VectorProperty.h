#pragma once
// The vector property kinds: VECTOR2I, VECTOR2F, VECTOR3F and QUATERNION. The
// raw value is 2, 3 or 4 words of ints or floats (the element type of the value
// type); a default of up to "element count" words may be stored.
//
// Text is the components joined by ',' without blanks, each "%i" or "%f".
// Reading counts the items (commas + 1): fewer than the element count change
// nothing; otherwise the first element-count items are read with atoi or atof
// (blanks around numbers are fine, extra items are ignored).
//
// QUATERNION has element count 3 although its value holds x, y, z, w: three
// items are Euler angles in degrees, four or more are x, y, z, w taken as they
// stand (not normalised); an object's value prints as Euler degrees, snapped to
// whole degrees within 0.0001, while a raw value prints all four components.
// Its default test compares x, y and z only.
#include <string>

#include "core/Property.h"

class VectorProperty : public Property {
 public:
  VectorProperty(int valueType, int elementCount);

  void SetDefaultValue(const void* value) override;
  bool IsAtDefault(Entity* object) override;
  // Any component of the value differs (floats compared as floats).
  int ValuesDiffer(const void* a, const void* b) override;
  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  int SetFromText(Entity* object, const char* text) override;
  int GetAsText(Entity* object, std::string& text) override;

  int GetElementCount() const { return elementCount; }
  const Word* GetDefaultWords() const { return defaultWords; }

 protected:
  // The first count components of value differ.
  bool ComponentsDiffer(const Word* a, const Word* b, int count) const;
  // The vector rule: false, and nothing written, when text has too few items.
  bool ParseComponents(const char* text, Word* value) const;

  int elementCount;
  Word defaultWords[4] = {};
};

class Vector2iProperty : public VectorProperty {
 public:
  Vector2iProperty() : VectorProperty(VT_INT2, 2) {}
  int GetType() const override { return PT_VECTOR2I; }
};

class Vector2fProperty : public VectorProperty {
 public:
  Vector2fProperty() : VectorProperty(VT_FLOAT2, 2) {}
  int GetType() const override { return PT_VECTOR2F; }
};

class Vector3fProperty : public VectorProperty {
 public:
  Vector3fProperty() : VectorProperty(VT_FLOAT3, 3) {}
  int GetType() const override { return PT_VECTOR3F; }
};

class QuaternionProperty : public VectorProperty {
 public:
  QuaternionProperty() : VectorProperty(VT_QUATERNION, 3) {}

  void TextToValue(const char* text, void* value) override;
  int SetFromText(Entity* object, const char* text) override;
  int GetAsText(Entity* object, std::string& text) override;
  int GetType() const override { return PT_QUATERNION; }
};
