#pragma once
// Making property objects by kind: from a PropertyType code (class
// registrations, custom declarations of scene files) or from a script value
// type (script-declared variables). The caller owns the new object.
//
// Type words are the sixteen PropertyType names "INT" .. "STRING64", then the
// name of a registered class (a reference to objects of that class, 0x10000 +
// its class index), then the aliases "INT2", "FLOAT2", "INT3" and "FLOAT3". The
// type words and aliases match without regard to case, because scene files
// declare their custom properties with the lower-case value-type names ("int",
// "float3", "string64"); class names match exactly. VECTOR3I and VREF have codes
// but no property class.
#include <cstddef>

class Property;

// The code of a type word; -1 for an unknown or null word, logged unless
// logUnknown is false (scene files skip unknown declarations silently).
int ParsePropertyType(const char* word, bool logUnknown = true);
// The word of a code 0..15, else null.
const char* PropertyTypeName(int code);

// A new property of the kind; null for VECTOR3I, VREF and unknown codes. Codes
// of 0x10000 and above make a reference restricted to that class.
Property* CreateProperty(int typeCode);
// A new property holding values of a script value type; null for types no
// property holds (void, char, int3, ...). Entity references accept any entity;
// codes of 0x10000 and above make references restricted to that class.
Property* CreatePropertyForValueType(int valueType);
// The bytes CreatePropertyForValueType's property of the type takes (0 for
// none), and that property made in place at so many bytes aligned as
// operator new aligns, to be destroyed in place rather than deleted.
size_t PropertySizeForValueType(int valueType);
Property* CreatePropertyForValueTypeAt(int valueType, void* place);
