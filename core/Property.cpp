#include "core/Property.h"

#include <cstring>

#include "core/Entity.h"

namespace {

// Masks test the first word of the value.
Word ChangedBits(const void* oldValue, const void* newValue) {
  Word oldWord, newWord;
  std::memcpy(&oldWord, oldValue, sizeof(Word));
  std::memcpy(&newWord, newValue, sizeof(Word));
  return oldWord ^ newWord;
}

}  // namespace

void Property::SetDefaultValue(const void*) { stateFlags &= ~PROPERTY_HAS_DEFAULT; }

bool Property::IsAtDefault(Entity*) { return false; }

int Property::CopyValue(const void* source, void* destination) {
  int bytes = GetValueSize();
  if (source != destination) std::memcpy(destination, source, bytes);
  return bytes;
}

int Property::GetVariableSize(const void*) { return 0; }

int Property::CopyVariable(const void*, void*) { return 0; }

void Property::GetValue(Entity* object, void* value) {
  if (getter) getter.thunk(object, value);
}

void Property::SetValue(Entity* object, const void* value) {
  if (setter) setter.thunk(object, value);
}

void Property::Init(const char* newName, const char* newHint, PropertyGetter newGetter,
                    PropertySetter newSetter) {
  name = newName ? newName : "";
  hint = newHint ? newHint : "";
  getter = newGetter;
  setter = newSetter;
  ParseHint();
}

void Property::SetHint(const char* text) {
  hint = text ? text : "";
  ParseHint();
}

void Property::ReadValue(Entity* object, void* value) {
  if (getter)
    GetValue(object, value);
  else
    object->GetPropertyValue(this, value);
}

void Property::WriteValue(Entity* object, const void* value) {
  if (setter)
    SetValue(object, value);
  else
    object->SetPropertyValue(this, value);
}

bool Property::AccessorsFit() const {
  int bytes = GetValueSize();
  return (!getter || getter.bytes == bytes) && (!setter || setter.bytes == bytes);
}

void Property::AddChangeListener(Entity* fixedObject, ClassType* classFilter, ChangeListenerThunk function,
                                 int kind, uint32 mask) {
  ChangeListenerEntry entry;
  entry.kind = kind;
  entry.classFilter = classFilter;
  entry.mask = mask;
  entry.fixedObject = fixedObject;
  entry.member = function;
  listeners.push_back(entry);
}

void Property::AddChangeCallback(ClassType* classFilter, ChangeCallback function, uint32 mask) {
  ChangeListenerEntry entry;
  entry.kind = LISTENER_FREE_FUNCTION;
  entry.classFilter = classFilter;
  entry.mask = mask;
  entry.callback = function;
  listeners.push_back(entry);
}

int Property::NotifyChange(Entity* object, const void* oldValue, const void* newValue) {
  // A listener may add listeners; those wait for the next change.
  size_t count = listeners.size();
  for (size_t i = 0; i < count; ++i) {
    ChangeListenerEntry entry = listeners[i];
    if (entry.classFilter && !object->CastToClass(entry.classFilter)) continue;
    if (entry.mask && !(entry.mask & ChangedBits(oldValue, newValue))) continue;
    switch (entry.kind) {
      case LISTENER_ON_CHANGED_OBJECT:
        if (entry.member) entry.member(object, object, oldValue, newValue);
        break;
      case LISTENER_ON_FIXED_OBJECT:
        if (entry.member && entry.fixedObject) entry.member(entry.fixedObject, object, oldValue, newValue);
        break;
      case LISTENER_FREE_FUNCTION:
        if (entry.callback) entry.callback(object, oldValue, newValue);
        break;
      default:
        break;
    }
  }
  return int(count);
}
