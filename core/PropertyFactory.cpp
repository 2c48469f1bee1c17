#include "core/PropertyFactory.h"

#include <strings.h>

#include <new>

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
  if (valueType >= VT_ENTITY_OF_CLASS) return sizeof(RefProperty);
  switch (valueType) {
    case VT_INT: return sizeof(IntProperty);
    case VT_FLOAT: return sizeof(FloatProperty);
    case VT_BOOL: return sizeof(BoolProperty);
    case VT_INT2: return sizeof(Vector2iProperty);
    case VT_FLOAT2: return sizeof(Vector2fProperty);
    case VT_FLOAT3: return sizeof(Vector3fProperty);
    case VT_QUATERNION: return sizeof(QuaternionProperty);
    case VT_ENTITY: return sizeof(RefProperty);
    case VT_STRING: return sizeof(StringProperty);
    case VT_STRING64: return sizeof(String64Property);
    default: return 0;
  }
}

Property* CreatePropertyForValueTypeAt(int valueType, void* place) {
  if (valueType >= VT_ENTITY_OF_CLASS) return new (place) RefProperty(valueType);
  switch (valueType) {
    case VT_INT: return new (place) IntProperty;
    case VT_FLOAT: return new (place) FloatProperty;
    case VT_BOOL: return new (place) BoolProperty;
    case VT_INT2: return new (place) Vector2iProperty;
    case VT_FLOAT2: return new (place) Vector2fProperty;
    case VT_FLOAT3: return new (place) Vector3fProperty;
    case VT_QUATERNION: return new (place) QuaternionProperty;
    case VT_ENTITY: return new (place) RefProperty;
    case VT_STRING: return new (place) StringProperty;
    case VT_STRING64: return new (place) String64Property;
    default: return nullptr;
  }
}

Property* CreatePropertyForValueType(int valueType) {
  if (valueType >= VT_ENTITY_OF_CLASS) return new RefProperty(valueType);
  switch (valueType) {
    case VT_INT: return new IntProperty;
    case VT_FLOAT: return new FloatProperty;
    case VT_BOOL: return new BoolProperty;
    case VT_INT2: return new Vector2iProperty;
    case VT_FLOAT2: return new Vector2fProperty;
    case VT_FLOAT3: return new Vector3fProperty;
    case VT_QUATERNION: return new QuaternionProperty;
    case VT_ENTITY: return new RefProperty;
    case VT_STRING: return new StringProperty;
    case VT_STRING64: return new String64Property;
    default: return nullptr;
  }
}
