#pragma once
// The script value types: the vocabulary shared by script signatures, property
// values and the script compiler. A value occupies a fixed number of 32-bit
// words; codes of 0x10000 and above name "an entity of the class with class
// index code - 0x10000" and take one word (the object's id).
//
// Everything here is cheap table work except ValueTypeFromName, which may scan
// the class table for a class name (load and compile time only).
#include <string>

#include "core/Types.h"

enum ValueType : int {
  VT_VOID = 0,
  VT_INT = 1,
  VT_FLOAT = 2,
  VT_BOOL = 3,
  VT_CHAR = 4,
  VT_INT2 = 5,
  VT_FLOAT2 = 6,
  VT_INT3 = 7,
  VT_FLOAT3 = 8,
  VT_QUATERNION = 9,
  VT_ENTITY = 10,
  VT_STRING = 11,
  VT_CLASS = 12,
  VT_FUNCTION = 13,
  VT_OPERATOR = 14,
  VT_ARRAY = 15,
  VT_CLASSTYPE = 16,
  VT_VREF = 17,
  VT_STRING64 = 18,
  VT_COUNT = 19,
  VT_STRING64_ALIAS = 32,  // a second code for string64, accepted by size and name
  VT_ENTITY_OF_CLASS = 0x10000,
};

// What the words of a vector-like type hold (read by the vector property kinds).
enum ValueElement { ELEMENT_NONE, ELEMENT_INT, ELEMENT_FLOAT, ELEMENT_CHAR };

// Words of a value: the table for 0-18, 16 for 32, 1 for entity-of-class codes,
// 0 for anything else (negative codes included).
int ValueTypeSize(int code);
ValueElement ValueTypeElement(int code);
// The code of a type name: a table name, else 0x10000 + the class index of a
// registered class of that name, else void.
int ValueTypeFromName(const char* name);
// "string64" for 32, "Unknown" for other codes below 0x10000, the class name
// (or "Unknown" when no class has that index) for entity-of-class codes.
const char* ValueTypeName(int code);
inline bool IsEntityValueType(int code) { return code == VT_ENTITY || code >= VT_ENTITY_OF_CLASS; }

// Text of a value in its raw form (value points at its words). A string word
// holds a pointer to its text; a null text prints as "". Types without a text
// form give "".
void ValueToText(int code, const void* value, std::string& text);
// Parses text into the raw form. Vector types need exactly their number of items
// (separated by blanks, ',', ')' or line feeds) and fail otherwise; a string
// stores the text pointer itself, which must outlive the value. Null text reads
// as "".
bool TextToValue(int code, const char* text, void* value);

// Cut text at blanks, ',', ')' and line feeds into at most count (<= 4) items and
// convert each like atoi / atof. Returns the number of items.
int ParseIntList(const char* text, int count, int* out);
int ParseFloatList(const char* text, int count, float* out);
