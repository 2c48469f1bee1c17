/*
 * Implements the root scripted class: virtual hooks whose base versions do nothing or answer
 * neutral values, naming, and reflection that forwards to whatever record GetClass returns.
 * RegisterEntityClass builds that record once, binding the name property and the script methods to
 * members here. A single program-wide set of event hooks, installed from above, is consulted on
 * destruction and when events are sent.
 */
#include "core/Entity.h"

#include <cstring>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "core/StringPool.h"
#include "core/StringProperty.h"

// Null until RegisterEntityClass runs; until then GetClass answers null and the reflection calls
// answer 0 or null.
ClassType* Entity::ClassRecord = nullptr;

namespace {

// All hooks start null; SetEntityEventHooks replaces the whole set at once.
EntityEventHooks g_eventHooks;

constexpr int kPinCount = 8;
const char* const kInputNames[kPinCount] = {"input0", "input1", "input2", "input3",
                                            "input4", "input5", "input6", "input7"};
const char* const kOutputNames[kPinCount] = {"output0", "output1", "output2", "output3",
                                             "output4", "output5", "output6", "output7"};

}  // namespace

// The unsubscribe hook runs only if installed, and a null instanceList skips leaving the list.
Entity::~Entity() {
  ClearReferences();
  if (g_eventHooks.unsubscribeAll) g_eventHooks.unsubscribeAll(this);
  if (instanceList) instanceList->RemoveInstance(this);
}

// Deletes through the virtual destructor, so the object must have come from new.
void Entity::Destroy() { delete this; }

const char* Entity::FillImplicitName(FixedString& buffer) {
  buffer.Assign("");
  return buffer.text;
}

void Entity::GetPropertyValue(Property*, void*) {}
void Entity::SetPropertyValue(Property*, const void*) {}
int Entity::GetPropertyEditMode(Property*) { return -1; }
bool Entity::IsPropertyEditable(Property*) { return true; }
void Entity::UpdateVersion(int) {}
void Entity::CallScriptMethod(ScriptFunction*, Word*) {}
void Entity::ReceiveSignal(const Signal&) {}
int Entity::GetNumInputs() { return 0; }
int Entity::GetNumOutputs() { return 0; }

// Pin 3 gives "input3"; -1 or 8 gives "".
const char* Entity::GetInputName(int pin) { return pin >= 0 && pin < kPinCount ? kInputNames[pin] : ""; }

const char* Entity::GetOutputName(int pin) { return pin >= 0 && pin < kPinCount ? kOutputNames[pin] : ""; }

void Entity::SetOutputTarget(int, const ObjectRef&) {}
ObjectRef Entity::GetOutputTarget(int) { return ObjectRef(); }
ObjectId Entity::GetSignalRelay(int) { return 0; }
int Entity::GetDebugInfoCount() { return 0; }
std::string Entity::GetDebugInfo(int) { return std::string(); }
// Subclasses that do not override this report the root record.
ClassType* Entity::GetClass() const { return ClassRecord; }
ClassType* Entity::GetCustomClass() const { return nullptr; }

void Entity::SetName(const char* text) {
  if (!text) text = "";
  // A null text counts as "". A text holding a line feed is dropped silently, so "a\nb" leaves the
  // name as it was.
  if (name == text || std::strchr(text, '\n')) return;
  name = text;
}

std::string Entity::GetDisplayName() {
  if (!name.empty()) return '"' + name + '"';
  ClassType* type = GetClass();
  FixedString implicitName;
  FillImplicitName(implicitName);
  // An empty implicit name falls through to the full class name, and a missing class gives "<>"
  // with nothing inside.
  if (implicitName.text[0])
    return std::string("<") + (type ? type->GetShortName() : "") + ">(" + implicitName.text + ")";
  return std::string("<") + (type ? type->GetName() : "") + ">";
}

int Entity::GetNumProperties() const {
  ClassType* type = GetClass();
  return type ? type->GetNumProperties() : 0;
}

Property* Entity::GetProperty(int index) const {
  ClassType* type = GetClass();
  return type ? type->GetProperty(index) : nullptr;
}

Property* Entity::FindProperty(const char* propertyName) const {
  ClassType* type = GetClass();
  return type ? type->FindProperty(propertyName) : nullptr;
}

Property* Entity::FindCustomProperty(const char* propertyName) const {
  ClassType* custom = GetCustomClass();
  return custom ? custom->FindProperty(propertyName) : nullptr;
}

ScriptFunction* Entity::FindMethod(const char* methodName) const {
  ClassType* type = GetClass();
  return type ? type->FindMethod(methodName, true) : nullptr;
}

// An unknown class name finds null, which CastToClass refuses, so the answer is 0; otherwise it is
// the object's own id.
ObjectId Entity::CastTo(const char* className) { return CastToClass(FindClass(className)) ? GetId() : 0; }

void Entity::Delete() { Destroy(); }

const char* Entity::GetImplicitName() {
  FixedString implicitName;
  FillImplicitName(implicitName);
  // The text lives in a local buffer that ends with this call, so the string pool's pointer is
  // returned instead.
  return StringPoolStore(implicitName.text);
}

void RegisterEntityClass() {
  // The body runs only once; later calls return at once without resetting the id registry.
  if (Entity::ClassRecord) return;
  auto* type = new ClassType("Entity", nullptr, &Entity::ClassRecord);
  Entity::ClassRecord = type;
  type->AddProperty("name", new StringProperty, Getter<&Entity::GetName>, Setter<&Entity::SetName>);
  type->AddMethod("CastTo(string):Entity", Native<&Entity::CastTo>, FUNCTION_METHOD);
  type->AddMethod("Delete()", Native<&Entity::Delete>, FUNCTION_METHOD);
  type->AddMethod("GetImplicitName():string", Native<&Entity::GetImplicitName>, FUNCTION_METHOD);
  type->AddMethod("GetID():int", Native<&Entity::GetID>, FUNCTION_METHOD);
  IdRegistry::Reset();
}

Entity* FindEntityById(ObjectId id) {
  IdObject* object = FindObjectById(id);
  return object ? object->AsEntity() : nullptr;
}

void SetEntityEventHooks(const EntityEventHooks& hooks) { g_eventHooks = hooks; }

const EntityEventHooks& GetEntityEventHooks() { return g_eventHooks; }

// Without an installed sendEvent, the event counts as not cancelled and the answer is true.
bool SendEntityEvent(const char* name, Entity* object, bool forced) {
  return g_eventHooks.sendEvent ? g_eventHooks.sendEvent(name, object, forced) : true;
}
