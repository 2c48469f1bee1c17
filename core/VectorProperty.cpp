#include "core/VectorProperty.h"

#include <cmath>
#include <cstring>

#include "core/Format.h"
#include "core/NumberParsers.h"
#include "core/math/Quaternion.h"

namespace {

// commas + 1; none for a null text.
int CountItems(const char* text) {
  if (!text) return 0;
  int items = 1;
  for (; *text; text++)
    if (*text == ',') items++;
  return items;
}

// Degrees and radians as the 32-bit floats the stored texts were made with.
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.2957763671875f;

// Whole degrees within 0.0001 become exact (89.99999 prints as 90).
float SnapDegrees(float angle) {
  float whole = std::floor(angle + 0.5f);
  return std::fabs(angle - whole) < 0.0001f ? whole : angle;
}

}  // namespace

VectorProperty::VectorProperty(int type, int count) : elementCount(count) { valueType = type; }

void VectorProperty::SetDefaultValue(const void* value) {
  memcpy(defaultWords, value, elementCount * sizeof(Word));
  stateFlags |= PROPERTY_HAS_DEFAULT;
}

bool VectorProperty::IsAtDefault(Entity* object) {
  if (!HasDefault()) return false;
  Word current[4] = {};
  ReadValue(object, current);
  return !ComponentsDiffer(current, defaultWords, elementCount);
}

int VectorProperty::ValuesDiffer(const void* a, const void* b) {
  Word left[4], right[4];
  int count = GetValueSize() / 4;
  memcpy(left, a, count * sizeof(Word));
  memcpy(right, b, count * sizeof(Word));
  return ComponentsDiffer(left, right, count);
}

bool VectorProperty::ComponentsDiffer(const Word* a, const Word* b, int count) const {
  bool floats = ValueTypeElement(valueType) == ELEMENT_FLOAT;
  for (int i = 0; i < count; i++)
    if (floats ? WordToFloat(a[i]) != WordToFloat(b[i]) : a[i] != b[i]) return true;
  return false;
}

std::string VectorProperty::ComponentsText(const Word* value, int count) const {
  bool floats = ValueTypeElement(valueType) == ELEMENT_FLOAT;
  std::string text;
  for (int i = 0; i < count; i++) {
    if (i) text += ',';
    text += floats ? FormatString("%f", double(WordToFloat(value[i]))) : FormatString("%i", int32(value[i]));
  }
  return text;
}

bool VectorProperty::ParseComponents(const char* text, Word* value) const {
  if (CountItems(text) < elementCount) return false;
  if (ValueTypeElement(valueType) == ELEMENT_FLOAT) {
    float numbers[4];
    ParseFloats(text, ",", numbers, elementCount);
    for (int i = 0; i < elementCount; i++) value[i] = FloatToWord(numbers[i]);
  } else {
    int32 numbers[4];
    ParseInts(text, ",", numbers, elementCount);
    for (int i = 0; i < elementCount; i++) value[i] = Word(numbers[i]);
  }
  return true;
}

void VectorProperty::ValueToText(const void* value, std::string& text) {
  Word words[4];
  int count = GetValueSize() / 4;
  memcpy(words, value, count * sizeof(Word));
  text = ComponentsText(words, count);
}

void VectorProperty::TextToValue(const char* text, void* value) {
  Word words[4];
  if (ParseComponents(text, words)) memcpy(value, words, elementCount * sizeof(Word));
}

int VectorProperty::SetFromText(Entity* object, const char* text) {
  Word words[4] = {};
  if (ParseComponents(text, words)) WriteValue(object, words);
  return GetValueSize();
}

int VectorProperty::GetAsText(Entity* object, std::string& text) {
  Word words[4] = {};
  ReadValue(object, words);
  text = ComponentsText(words, elementCount);
  return GetValueSize();
}

void QuaternionProperty::TextToValue(const char* text, void* value) {
  int items = CountItems(text);
  if (items < 3) return;
  float numbers[4];
  quaternion rotation;
  if (items == 3) {
    ParseFloats(text, ",", numbers, 3);
    rotation = QuaternionFromEuler(numbers[0] * kDegreesToRadians, numbers[1] * kDegreesToRadians,
                                   numbers[2] * kDegreesToRadians);
  } else {
    ParseFloats(text, ",", numbers, 4);
    rotation = quaternion(numbers[0], numbers[1], numbers[2], numbers[3]);
  }
  memcpy(value, &rotation, sizeof(rotation));
}

int QuaternionProperty::SetFromText(Entity* object, const char* text) {
  // Too few items leave the object's value alone.
  if (CountItems(text) >= 3) {
    quaternion rotation;
    TextToValue(text, &rotation);
    WriteValue(object, &rotation);
  }
  return sizeof(quaternion);
}

int QuaternionProperty::GetAsText(Entity* object, std::string& text) {
  quaternion rotation;
  ReadValue(object, &rotation);
  float3 angles = QuaternionToEuler(rotation);
  text = FormatString("%f,%f,%f", double(SnapDegrees(angles.x * kRadiansToDegrees)),
                      double(SnapDegrees(angles.y * kRadiansToDegrees)),
                      double(SnapDegrees(angles.z * kRadiansToDegrees)));
  return sizeof(quaternion);
}
