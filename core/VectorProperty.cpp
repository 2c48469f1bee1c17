#include "core/VectorProperty.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "core/Format.h"
#include "core/NumberParsers.h"
#include "core/ValueType.h"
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

// Euler texts are read and written in double: six decimals of degrees resolve
// finer than float arithmetic on them would.
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;

// Whole degrees within 0.0001 become exact (89.99999 prints as 90).
double SnapDegrees(double angle) {
  double whole = std::floor(angle + 0.5);
  return std::fabs(angle - whole) < 0.0001 ? whole : angle;
}

std::string DegreesText(const double degrees[3]) {
  return FormatString("%f,%f,%f", SnapDegrees(degrees[0]), SnapDegrees(degrees[1]), SnapDegrees(degrees[2]));
}

// The Euler degrees of an orientation, as its text shows them.
std::string EulerText(const quaternion& rotation) {
  double angles[3];
  QuaternionToEulerPrecise(rotation, angles);
  double degrees[3] = {angles[0] * kRadiansToDegrees, angles[1] * kRadiansToDegrees, angles[2] * kRadiansToDegrees};
  return DegreesText(degrees);
}

quaternion EulerDegreesToQuaternion(const double degrees[3]) {
  return QuaternionFromEulerPrecise(degrees[0] * kDegreesToRadians, degrees[1] * kDegreesToRadians,
                                    degrees[2] * kDegreesToRadians);
}

// The text of the orientation that the Euler text reads as.
std::string ReadBack(const std::string& text) {
  double degrees[3];
  ParseDoubles(text.c_str(), ",", degrees, 3);
  return EulerText(EulerDegreesToQuaternion(degrees));
}

// Six decimals of degrees and float quaternions don't map one to one, so the
// text of an orientation read from text can differ in its last digits from
// the text it was read from, and each save would nudge a scene a little
// further. The text given is one that reads back to an orientation with the
// same text, so saving a loaded scene changes no byte. Following read-backs
// settles in a step or two; where it circles between two texts instead, the
// neighbours a few millionths of a degree away are tried. About one
// orientation in twenty thousand has no such text that near and may still move
// by a few millionths of a degree when saved again.
std::string SettledEulerText(const quaternion& rotation) {
  std::string text = EulerText(rotation);
  for (int step = 0; step < 4; ++step) {
    std::string next = ReadBack(text);
    if (next == text) return text;
    text = std::move(next);
  }
  double center[3];
  ParseDoubles(text.c_str(), ",", center, 3);
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy)
      for (int dz = -2; dz <= 2; ++dz) {
        double degrees[3] = {center[0] + dx * 1e-6, center[1] + dy * 1e-6, center[2] + dz * 1e-6};
        std::string candidate = DegreesText(degrees);
        if (ReadBack(candidate) == candidate) return candidate;
      }
  return text;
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
  // Every word of the value, even where defaults compare fewer (a quaternion's w).
  Word left[4], right[4];
  int count = GetValueSize() / int(sizeof(Word));
  memcpy(left, a, count * sizeof(Word));
  memcpy(right, b, count * sizeof(Word));
  return ComponentsDiffer(left, right, count);
}

bool VectorProperty::ComponentsDiffer(const Word* a, const Word* b, int count) const {
  bool floats = ValueTypeElement(valueType) == ELEMENT_FLOAT;
  for (int i = 0; i < count; i++)
    if (floats ? WordToFloat(a[i]) != WordToFloat(b[i]) : WordToInt(a[i]) != WordToInt(b[i])) return true;
  return false;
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
    for (int i = 0; i < elementCount; i++) value[i] = IntToWord(numbers[i]);
  }
  return true;
}

// The value type's own text: every component, "%i" or "%f", joined by ','.
void VectorProperty::ValueToText(const void* value, std::string& text) { ::ValueToText(valueType, value, text); }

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
  ::ValueToText(valueType, words, text);
  return GetValueSize();
}

void QuaternionProperty::TextToValue(const char* text, void* value) {
  int items = CountItems(text);
  if (items < 3) return;
  quaternion rotation;
  if (items == 3) {
    double degrees[3];
    ParseDoubles(text, ",", degrees, 3);
    rotation = EulerDegreesToQuaternion(degrees);
  } else {
    float numbers[4];
    ParseFloats(text, ",", numbers, 4);
    rotation = quaternion(numbers[0], numbers[1], numbers[2], numbers[3]);
  }
  WordCodec<quaternion>::Write(static_cast<Word*>(value), rotation);
}

int QuaternionProperty::SetFromText(Entity* object, const char* text) {
  // Too few items leave the object's value alone.
  if (CountItems(text) >= 3) {
    Word words[4];
    TextToValue(text, words);
    WriteValue(object, words);
  }
  return GetValueSize();
}

int QuaternionProperty::GetAsText(Entity* object, std::string& text) {
  Word words[4] = {0, 0, 0, FloatToWord(1.0f)};
  ReadValue(object, words);
  text = SettledEulerText(WordCodec<quaternion>::Read(words));
  return GetValueSize();
}
