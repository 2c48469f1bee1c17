#include "core/PropertyFactory.h"

#include <strings.h>

#include <new>
#include <type_traits>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/RefProperty.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/String64Property.h"
#include "core/StringProperty.h"
#include "core/VectorProperty.h"

namespace {

// In PropertyType order.
const char* const kTypeWords[] = {"INT",        "BOOL",       "REF",      "ENUM",    "BITFIELD", "COLOR",
                                  "FLOAT",      "VECTOR2I",   "VECTOR2F", "VECTOR3I", "VECTOR3F", "QUATERNION",
                                  "STRING",     "RESOURCE",   "VREF",     "STRING64"};
constexpr int kTypeCount = int(sizeof(kTypeWords) / sizeof(kTypeWords[0]));
static_assert(kTypeCount == PT_STRING64 + 1);

struct Alias {
  const char* word;
  int code;
};
const Alias kAliases[] = {{"INT2", PT_VECTOR2I}, {"FLOAT2", PT_VECTOR2F}, {"INT3", PT_VECTOR3I}, {"FLOAT3", PT_VECTOR3F}};

// Calls f with std::type_identity of the property class holding values of the
// script value type, or returns none when no property holds them. The size and
// both makers read this one list, so a type cannot be made without its size.
template <class R, class F>
R WithPropertyClassFor(int valueType, R none, F f) {
  if (valueType >= VT_ENTITY_OF_CLASS) return f(std::type_identity<RefProperty>{});
  switch (valueType) {
    case VT_INT: return f(std::type_identity<IntProperty>{});
    case VT_FLOAT: return f(std::type_identity<FloatProperty>{});
    case VT_BOOL: return f(std::type_identity<BoolProperty>{});
    case VT_INT2: return f(std::type_identity<Vector2iProperty>{});
    case VT_FLOAT2: return f(std::type_identity<Vector2fProperty>{});
    case VT_FLOAT3: return f(std::type_identity<Vector3fProperty>{});
    case VT_QUATERNION: return f(std::type_identity<QuaternionProperty>{});
    case VT_ENTITY: return f(std::type_identity<RefProperty>{});
    case VT_STRING: return f(std::type_identity<StringProperty>{});
    case VT_STRING64: return f(std::type_identity<String64Property>{});
    default: return none;
  }
}

// A T made at place, or by new when place is null. A reference restricted to
// a class keeps that class's value type; a plain entity reference takes its own.
template <class T>
Property* MakeProperty(int valueType, void* place) {
  if constexpr (std::is_same_v<T, RefProperty>) {
    if (valueType >= VT_ENTITY_OF_CLASS) return place ? new (place) RefProperty(valueType) : new RefProperty(valueType);
  }
  return place ? new (place) T : new T;
}

}  // namespace

int ParsePropertyType(const char* word, bool logUnknown) {
  if (!word) {
    if (logUnknown) LogPrintf("ParsePropertyType: no type word");
    return -1;
  }
  for (int code = 0; code < kTypeCount; code++)
    if (strcasecmp(word, kTypeWords[code]) == 0) return code;
  if (ClassType* type = FindClass(word)) return PT_CLASS_REF + type->GetClassIndex();
  for (const Alias& alias : kAliases)
    if (strcasecmp(word, alias.word) == 0) return alias.code;
  if (logUnknown) LogPrintf("ParsePropertyType: unknown type \"%s\"", word);
  return -1;
}

const char* PropertyTypeName(int code) { return code >= 0 && code < kTypeCount ? kTypeWords[code] : nullptr; }

Property* CreateProperty(int typeCode) {
  if (typeCode >= PT_CLASS_REF) return new RefProperty(typeCode);
  switch (typeCode) {
    case PT_INT: return new IntProperty;
    case PT_BOOL: return new BoolProperty;
    case PT_REF: return new RefProperty;
    case PT_ENUM: return new EnumProperty;
    case PT_BITFIELD: return new BitfieldProperty;
    case PT_COLOR: return new ColorProperty;
    case PT_FLOAT: return new FloatProperty;
    case PT_VECTOR2I: return new Vector2iProperty;
    case PT_VECTOR2F: return new Vector2fProperty;
    case PT_VECTOR3F: return new Vector3fProperty;
    case PT_QUATERNION: return new QuaternionProperty;
    case PT_STRING: return new StringProperty;
    case PT_RESOURCE: return new ResourceProperty;
    case PT_STRING64: return new String64Property;
    default: return nullptr;  // VECTOR3I and VREF have no property class
  }
}

size_t PropertySizeForValueType(int valueType) {
  return WithPropertyClassFor(valueType, size_t(0), []<class T>(std::type_identity<T>) { return sizeof(T); });
}

Property* CreatePropertyForValueTypeAt(int valueType, void* place) {
  return WithPropertyClassFor(valueType, static_cast<Property*>(nullptr),
                              [&]<class T>(std::type_identity<T>) { return MakeProperty<T>(valueType, place); });
}

Property* CreatePropertyForValueType(int valueType) {
  return WithPropertyClassFor(valueType, static_cast<Property*>(nullptr),
                              [&]<class T>(std::type_identity<T>) { return MakeProperty<T>(valueType, nullptr); });
}
