#pragma once
// Entity: the root class of every scripted object (scene nodes, resources,
// script objects). To its IdObject base (id and tracked references) it adds a
// name, the reflection entry points (class, properties, methods), the generic
// property hooks used for properties without bound accessors, signal pins, and
// the script methods every object has. Its ClassType is the root of the class
// tree and has no factory.
//
// Every subclass overrides GetClass to return its own class record, so that
// class tests (CastToClass, one masked compare) and property or method look-ups
// see the most derived class. An override whose answer differs between objects
// of one C++ type marks every record it can answer with
// CLASS_RECORD_PER_OBJECT: the scene update otherwise remembers the record
// per C++ type for the length of a walk. Objects end through Destroy (subclasses may do
// work first) or their destructor; either way they leave their class's instance
// list and every tracked reference to them is emptied.
//
// Pins: up to 8 inputs "input0".."input7" and 8 outputs "output0".."output7";
// a reference aimed at an input carries the pin number in the top 4 bits of its
// id. Pins outside 0-7 have no name ("").
#include <string>
#include <type_traits>

#include "core/ClassType.h"
#include "core/FixedString.h"
#include "core/IdObject.h"
#include "core/IdRegistry.h"
#include "core/NativeBinding.h"
#include "core/ObjectRef.h"

class Property;
class ScriptFunction;
struct Signal;

class Entity : public IdObject {
 public:
  static ClassType* ClassRecord;

  Entity() = default;
  // Empties the tracked references (owners told), drops the object's event
  // subscriptions and leaves its instance list; the id is released last.
  ~Entity() override;
  Entity* AsEntity() final { return this; }

  // Ends the object: the base deletes it.
  virtual void Destroy();
  // Writes a name derived from the object's place (nodes); the base writes "".
  virtual const char* FillImplicitName(FixedString& buffer);
  // Generic property hooks, used for properties without getter or setter. The
  // base leaves the value as it is and stores nothing.
  virtual void GetPropertyValue(Property* property, void* value);
  virtual void SetPropertyValue(Property* property, const void* value);
  // -1 asks the editor for the property's default widget.
  virtual int GetPropertyEditMode(Property* property);
  virtual bool IsPropertyEditable(Property* property);
  // Called once per file-version step while an older scene file loads.
  virtual void UpdateVersion(int versionStep);
  // Runs a function without native (script-defined bodies); the base does nothing.
  virtual void CallScriptMethod(ScriptFunction* function, Word* block);
  virtual void ReceiveSignal(const Signal& signal);
  virtual int GetNumInputs();
  virtual int GetNumOutputs();
  virtual const char* GetInputName(int pin);
  virtual const char* GetOutputName(int pin);
  virtual void SetOutputTarget(int pin, const ObjectRef& target);
  virtual ObjectRef GetOutputTarget(int pin);
  // Where a signal arriving at this input pin is passed on to: the target's id
  // with the pin it arrives on in the suffix bits; 0 when the pin is not
  // relayed and the signal is delivered here.
  virtual ObjectId GetSignalRelay(int pin);
  virtual int GetDebugInfoCount();
  virtual std::string GetDebugInfo(int index);
  virtual ClassType* GetClass() const;
  // The per-object property set ("custom" class), or null.
  virtual ClassType* GetCustomClass() const;

  const char* GetName() const { return name.c_str(); }
  // Ignored when the text equals the name or holds a line feed.
  void SetName(const char* text);
  // "\"name\"", else "<Short>(implicit name)", else "<FullClassName>".
  std::string GetDisplayName();

  // Reflection over the object's class and its ancestors.
  int GetNumProperties() const;
  Property* GetProperty(int index) const;
  Property* FindProperty(const char* propertyName) const;
  Property* FindCustomProperty(const char* propertyName) const;
  ScriptFunction* FindMethod(const char* methodName) const;
  // The object when its class is-a type, else null (also for a null type).
  Entity* CastToClass(const ClassType* type) {
    ClassType* own = GetClass();
    return type && own && own->IsA(type) ? this : nullptr;
  }

  // Script methods.
  ObjectId CastTo(const char* className);
  void Delete();
  const char* GetImplicitName();
  ObjectId GetID() const { return GetId(); }

 private:
  friend class ClassType;
  friend class InstanceList;

  std::string name;
  ClassType* instanceList = nullptr;  // the class whose instance list holds this object
  int instanceSlot = -1;              // its place in that list
};

// The root registration: class "Entity" with property "name" and the script
// methods CastTo, Delete, GetImplicitName and GetID; resets the id registry.
void RegisterEntityClass();

// The live Entity registered under id (suffix ignored), or null.
Entity* FindEntityById(ObjectId id);

// Seams for the named-event system, which lives above core: it drops the
// subscriptions of a dying object, announces each signal delivery (event
// "sendevent") and delivers the events that libraries below it send (the
// resources' "reload_resources" and "resourcechanged"). Unset hooks do nothing;
// an unset sendEvent answers true, as an event nobody cancelled.
struct EntityEventHooks {
  void (*unsubscribeAll)(Entity* object) = nullptr;
  void (*signalSent)(Signal& signal) = nullptr;
  // Delivers the named event with the object as its first argument (null: none).
  bool (*sendEvent)(const char* name, Entity* object, bool forced) = nullptr;
};
void SetEntityEventHooks(const EntityEventHooks& hooks);
const EntityEventHooks& GetEntityEventHooks();
// Sends a named event through the installed hook; true when none is installed.
bool SendEntityEvent(const char* name, Entity* object, bool forced);

// Natives take and return objects of the scripted classes as object ids.
template <typename T>
struct WordCodec<T*, std::enable_if_t<std::is_base_of_v<Entity, T>>> {
  static constexpr NativeValueShape shape{NativeWordKind::Object, 1};
  static T* Read(const Word* words) { return dynamic_cast<T*>(FindObjectById(ObjectId(uint32(words[0])))); }
  static void Write(Word* words, T* object) { words[0] = Word(object ? uint32(object->GetId()) : 0u); }
};
