#pragma once
// ClassType: the run-time description of one scripted class. Descriptors form a
// single-inheritance tree rooted at Entity and carry the class's properties,
// script methods, factory and live instances.
//
// Every attached class has a 64-bit class code: the path from the root, eight
// bits a level, each level holding the 1-based position of the class among its
// parent's children. IsA is therefore one masked compare and never walks the
// tree. Codes are unique while no parent has more than 255 children and the tree
// is at most eight levels deep below the root (the eighth level gets depth 63:
// its top child bit is not compared).
//
// Every descriptor except those named "custom" (per-object property sets) sits
// in one global class table in registration order; its class index is its
// position there. Class indexes feed compiled scripts (entity-of-class value
// codes), so registration order is data. Name look-ups are linear and meant for
// load and compile time.
//
// A class registers itself once, in its registration function, guarded by its
// static descriptor pointer:
//   if (Node::ClassRecord) return;
//   RegisterEntityClass();
//   auto* type = new ClassType("Node", &CreateNode, &Node::ClassRecord);
//   Node::ClassRecord = type;
//   type->SetParent(Entity::ClassRecord);
//   type->SetCategory("SceneTree");
//   type->AddProperty("flags:enabled,...", new BitfieldProperty, Getter<...>, Setter<...>);
//   type->AddMethod("GetChild(int):Node", Native<&Node::GetChild>, FUNCTION_METHOD);
//   static const NamedConstant kConstants[] = {{"NODE_ENABLED", NODE_ENABLED}, ...};
//   type->AddConstants(kConstants);
#include <span>
#include <string>
#include <vector>

#include "core/InstanceList.h"
#include "core/NativeBinding.h"
#include "core/Types.h"

class Entity;
class Property;
class ScriptFunction;

// One line of a class's table of named script constants.
struct NamedConstant {
  const char* name;
  int32 value;
};

// Class flags.
enum : uint32 {
  CLASS_SCRIPT_VISIBLE = 0x01,     // the script system declares the class to scripts
  CLASS_SHARED_INSTANCES = 0x02,   // instances listed at the nearest ancestor without this flag
  CLASS_DELETE_WITH_PARENT = 0x08, // destroying the parent deletes this class; else it is only detached
  CLASS_NO_SAVE_CHILDREN = 0x20,   // the scene writer does not descend into such nodes' children
  CLASS_UPDATE_IN_GAME = 0x40,     // nodes update while the game plays
  CLASS_UPDATE_IN_EDITOR = 0x80,   // nodes update while no game plays or it is paused
  // GetClass answers with this record for some objects of a C++ type and with
  // others for other objects of the same type (scripts: one record per
  // script). A walk that remembers the class of a C++ type asks such objects
  // every time.
  CLASS_RECORD_PER_OBJECT = 0x100,
  CLASS_DEFAULT_FLAGS = 0x49,
};

class ClassType {
 public:
  using Factory = Entity* (*)();
  // Run once when the descriptor is destroyed (class-wide resources, maps).
  using CleanupHook = void (*)();

  // Enters the descriptor into the class table unless its name is "custom". The
  // slot is the static pointer the registration stores the descriptor in; it is
  // cleared when the descriptor is destroyed.
  ClassType(const char* name, Factory factory, ClassType** staticPointerSlot);
  ~ClassType();
  ClassType(const ClassType&) = delete;
  ClassType& operator=(const ClassType&) = delete;

  // Tree. Attaching appends to the parent's children and derives code, depth and
  // (when empty) the category; null detaches (code 0, depth 0).
  void SetParent(ClassType* parent);
  ClassType* GetParent() const { return parent; }
  const std::vector<ClassType*>& GetChildren() const { return children; }
  // Undefined for a null class (callers test FindClass results first).
  bool IsA(const ClassType* other) const { return (classCode & other->codeMask) == other->classCode; }
  // Runs the clean-up hook, detaches, empties the name, destroys the children
  // (deleting those with CLASS_DELETE_WITH_PARENT, only detaching the others),
  // deletes own properties and methods and leaves the class table.
  void Destroy();

  const char* GetName() const { return name.c_str(); }
  const char* GetShortName() const { return shortName.c_str(); }
  const std::string& GetCategory() const { return category; }
  void SetCategory(const char* text) { category = text ? text : ""; }
  uint32 GetFlags() const { return flags; }
  void SetFlags(uint32 value) { flags = value; }
  bool HasFlag(uint32 mask) const { return (flags & mask) != 0; }
  Factory GetFactory() const { return factory; }
  int GetClassIndex() const { return classIndex; }
  uint64 GetClassCode() const { return classCode; }
  int GetDepth() const { return depth; }
  int GetValueWords() const { return valueWords; }

  CleanupHook GetCleanupHook() const { return cleanupHook; }
  void SetCleanupHook(CleanupHook hook) { cleanupHook = hook; }
  // Per-object property sets: a "custom" descriptor records the class it belongs
  // to. A class may own many (one per branch file); it points at the one
  // linked last that is still alive. Linking a custom class never unlinks
  // the others; either side's destruction unlinks the pair. Null links nothing.
  ClassType* GetCustomClass() const { return customClass; }
  ClassType* GetOwnerClass() const { return ownerClass; }
  void LinkCustomClass(ClassType* custom);
  // Takes custom out of this class's custom classes (its owner becomes null).
  void UnlinkCustomClass(ClassType* custom);

  // Instances. CreateInstance lists the new object (at the nearest ancestor
  // without CLASS_SHARED_INSTANCES); an object leaves its list when it dies.
  Entity* CreateInstance();
  bool RemoveInstance(Entity* object);
  int GetNumOwnInstances() const { return instances.Size(); }
  int GetNumInstances() const;
  // Own instances first, then each child's subtree depth first; null past the end.
  Entity* GetInstance(int index) const;

  // Properties. The descriptor text is the name, optionally ':' and a hint; the
  // class takes ownership. Null when the accessors do not fit the property.
  Property* AddProperty(const char* descriptor, Property* property, PropertyGetter getter = {},
                        PropertySetter setter = {});
  // The same with a property made from a PropertyType code (CreateProperty);
  // null for codes that make no property (VECTOR3I, VREF, unknown codes).
  Property* AddPropertyOfType(const char* descriptor, int typeCode, PropertyGetter getter = {},
                              PropertySetter setter = {});
  Property* AddPropertyObject(Property* property);
  // Properties for script value types (CreatePropertyForValueType's) made
  // together in one block the class owns (a compiled script's class has one
  // per persistent variable, made on every load): made gets one per type,
  // null for a type that makes none. They are not added yet: the caller
  // initialises them and adds them with AddPropertyObject. The class destroys
  // them with its properties (DeleteProperties), added or not; RemoveProperty
  // leaves them in place and answers null, as none can be deleted alone.
  void MakePropertiesForValueTypes(std::span<const int> valueTypes, std::vector<Property*>& made);
  // Name look-ups are exact; a null name finds nothing.
  // Detaches (does not delete) the first own property of that name.
  Property* RemoveProperty(const char* name);
  void DeleteProperties();
  const std::vector<Property*>& GetOwnProperties() const { return properties; }
  // Over the chain: the root's properties first, then each level down.
  int GetNumProperties() const;
  Property* GetProperty(int index) const;
  // Own properties, then each ancestor's.
  Property* FindProperty(const char* name) const;
  Property* FindResourceProperty() const;

  // Methods. AddMethod parses the signature and checks the native against it. A
  // native that does not fit is logged and left unbound; the method keeps its
  // place, since method positions are ids in compiled scripts.
  ScriptFunction* AddMethod(const char* signature, NativeBinding native, uint32 methodFlags);
  ScriptFunction* AddMethodObject(ScriptFunction* function);
  // Script-defined methods made together in one block the class owns (a
  // compiled script's class has one per function, made on every load),
  // appended to the own methods in order: one per code index, with an empty
  // signature for the caller to fill; the first of them, or null for none.
  // They live until DeleteMethods.
  ScriptFunction* AddScriptMethods(std::span<const int> codeIndexes);
  void DeleteMethods();
  const std::vector<ScriptFunction*>& GetOwnMethods() const { return methods; }
  int GetNumMethods() const;
  ScriptFunction* GetMethod(int index) const;
  ScriptFunction* FindMethod(const char* name, bool searchAncestors) const;
  // Moves whenever any class's method table may change (a class made or
  // destroyed, a method added or deleted, a parent set): a caller that
  // remembers a class's method by id looks it up again after a move.
  static uint32 GetMethodTableVersion() { return methodTableVersion; }

  // Named script constants that come with the class (NODE_*, MATRIX_*, ...),
  // in table order. Constants are global: the class only registers them.
  void AddConstants(std::span<const NamedConstant> table);

 private:
  ClassType* InstanceListOwner();
  void LeaveClassTable();

  // Read on every script method call, so it is held where a call site reads
  // it without a function call.
  static inline uint32 methodTableVersion = 1;

  std::vector<Property*> properties;        // own, in addition order; owned
  std::vector<ScriptFunction*> methods;     // own, in addition order; owned
  // The blocks of MakePropertiesForValueTypes and every property made in them.
  struct PropertyBlock {
    void* memory;
    size_t bytes;
  };
  std::vector<PropertyBlock> propertyBlocks;
  std::vector<Property*> blockProperties;
  bool InPropertyBlock(const Property* property) const;
  // The blocks of AddScriptMethods (their methods are also in methods).
  struct MethodBlock {
    ScriptFunction* first;
    size_t count;
  };
  std::vector<MethodBlock> methodBlocks;
  int valueWords = 0;                       // sum of own properties' value words
  ClassType* parent = nullptr;
  std::vector<ClassType*> children;         // position + 1 is the child's level number
  InstanceList instances;
  uint32 flags = CLASS_DEFAULT_FLAGS;
  std::string name;
  std::string shortName;                    // name up to its first '_'
  std::string category;
  Factory factory = nullptr;
  ClassType** staticPointerSlot = nullptr;
  int classIndex = -1;
  uint64 classCode = 0;
  int depth = 0;
  uint64 codeMask = 0;  // (1 << depth) - 1: the code bits a subclass shares
  CleanupHook cleanupHook = nullptr;
  ClassType* customClass = nullptr;
  ClassType* ownerClass = nullptr;
  std::vector<ClassType*> ownedCustomClasses;  // every custom class owned, in linking order
};

// The class table.
int GetClassCount();
ClassType* GetClassByIndex(int index);
// Exact, case-sensitive; the first in table order.
ClassType* FindClass(const char* name);
// Null when the name is unknown or the class has no factory.
Entity* CreateInstanceOfClass(const char* name);
// Deletes every class tree in the table (shutdown and test reset). Descriptors
// without CLASS_DELETE_WITH_PARENT are only detached and stay with their owners.
void DeleteAllClasses();
