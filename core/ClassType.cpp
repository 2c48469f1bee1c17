#include "core/ClassType.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>

#include "core/Assertion.h"
#include "core/Entity.h"
#include "core/Format.h"
#include "core/Property.h"
#include "core/PropertyFactory.h"
#include "core/ScriptFunction.h"

namespace {

std::vector<ClassType*> g_classTable;

constexpr int kLevelBits = 8;
constexpr int kMaxDepth = 63;
constexpr int kMaxDescriptorLength = 259;

template <typename T>
bool EraseFirst(std::vector<T*>& list, T* item) {
  auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

// Whether p lies in the bytes [begin, begin + bytes). std::less orders
// pointers into different allocations too, which the plain operators need not.
bool PointsInto(const void* p, const void* begin, size_t bytes) {
  const auto* at = static_cast<const std::byte*>(p);
  const auto* first = static_cast<const std::byte*>(begin);
  return std::greater_equal<>()(at, first) && std::less<>()(at, first + bytes);
}

}  // namespace

ClassType::ClassType(const char* className, Factory classFactory, ClassType** slot)
    : name(className ? className : ""), factory(classFactory), staticPointerSlot(slot) {
  ++methodTableVersion;
  shortName = name.substr(0, name.find('_'));
  if (name != "custom") {
    classIndex = int(g_classTable.size());
    g_classTable.push_back(this);
  }
}

ClassType::~ClassType() { Destroy(); }

void ClassType::SetParent(ClassType* newParent) {
  if (newParent == parent) return;
  ++methodTableVersion;
  if (parent) EraseFirst(parent->children, this);
  parent = newParent;
  if (!parent) {
    classCode = 0;
    depth = 0;
    codeMask = 0;
    return;
  }
  parent->children.push_back(this);
  uint64 level = parent->children.size();
  ENGINE_CHECK(level <= 255 && parent->depth < kMaxDepth,
               FormatString("ClassType::SetParent: \"%s\" does not fit the class codes below \"%s\"", GetName(),
                            parent->GetName())
                   .c_str());
  classCode = parent->classCode | (parent->depth < kMaxDepth ? level << parent->depth : 0);
  depth = std::min(parent->depth + kLevelBits, kMaxDepth);
  codeMask = (uint64(1) << depth) - 1;
  if (category.empty()) category = parent->category;
}

void ClassType::LinkCustomClass(ClassType* custom) {
  if (!custom) return;
  if (custom->ownerClass && custom->ownerClass != this) custom->ownerClass->UnlinkCustomClass(custom);
  custom->ownerClass = this;
  if (std::find(ownedCustomClasses.begin(), ownedCustomClasses.end(), custom) == ownedCustomClasses.end())
    ownedCustomClasses.push_back(custom);
  customClass = custom;
}

void ClassType::UnlinkCustomClass(ClassType* custom) {
  std::erase(ownedCustomClasses, custom);
  if (custom && custom->ownerClass == this) custom->ownerClass = nullptr;
  if (customClass == custom) customClass = ownedCustomClasses.empty() ? nullptr : ownedCustomClasses.back();
}

void ClassType::Destroy() {
  ++methodTableVersion;
  if (CleanupHook hook = cleanupHook) {
    cleanupHook = nullptr;
    hook();
  }
  SetParent(nullptr);
  name.clear();
  shortName.clear();
  while (!children.empty()) {
    ClassType* child = children.front();
    if (child->flags & CLASS_DELETE_WITH_PARENT)
      delete child;
    else
      child->Destroy();
  }
  DeleteProperties();
  DeleteMethods();
  LeaveClassTable();
  // A slot may already hold a newer registration after a reset; leave that one.
  if (staticPointerSlot && *staticPointerSlot == this) *staticPointerSlot = nullptr;
  staticPointerSlot = nullptr;
  instances.ForEach([](Entity* object) { object->instanceList = nullptr; });
  instances.Clear();
  if (ownerClass) ownerClass->UnlinkCustomClass(this);
  for (ClassType* custom : ownedCustomClasses) custom->ownerClass = nullptr;
  ownedCustomClasses.clear();
  ownerClass = customClass = nullptr;
}

void ClassType::LeaveClassTable() {
  auto found = std::find(g_classTable.begin(), g_classTable.end(), this);
  if (found == g_classTable.end()) return;
  // Later classes move down and take their new positions as indexes, so that
  // an index always finds its class.
  for (auto later = g_classTable.erase(found); later != g_classTable.end(); ++later) --(*later)->classIndex;
  classIndex = -1;
}

// --- instances ---------------------------------------------------------------

ClassType* ClassType::InstanceListOwner() {
  ClassType* owner = this;
  while ((owner->flags & CLASS_SHARED_INSTANCES) && owner->parent) owner = owner->parent;
  return owner;
}

Entity* ClassType::CreateInstance() {
  if (!factory) return nullptr;
  Entity* object = factory();
  if (!object) return nullptr;
  ClassType* owner = InstanceListOwner();
  owner->instances.Add(object);
  object->instanceList = owner;
  return object;
}

bool ClassType::RemoveInstance(Entity* object) {
  ClassType* owner = object ? object->instanceList : nullptr;
  if (!owner || !owner->instances.Remove(object)) return false;
  object->instanceList = nullptr;
  return true;
}

int ClassType::GetNumInstances() const {
  int count = instances.Size();
  for (ClassType* child : children) count += child->GetNumInstances();
  return count;
}

Entity* ClassType::GetInstance(int index) const {
  if (index < 0) return nullptr;
  if (index < instances.Size()) return instances.At(index);
  index -= instances.Size();
  for (ClassType* child : children) {
    int count = child->GetNumInstances();
    if (index < count) return child->GetInstance(index);
    index -= count;
  }
  return nullptr;
}

// --- properties --------------------------------------------------------------

Property* ClassType::AddProperty(const char* descriptor, Property* property, PropertyGetter getter,
                                 PropertySetter setter) {
  if (!property) return nullptr;
  std::string text = descriptor ? descriptor : "";
  if (text.size() > kMaxDescriptorLength) text.resize(kMaxDescriptorLength);
  size_t colon = text.find(':');
  std::string propertyName = text.substr(0, colon);
  std::string hint = colon == std::string::npos ? "" : text.substr(colon + 1);
  property->Init(propertyName.c_str(), hint.c_str(), getter, setter);
  if (!ENGINE_CHECK(property->AccessorsFit(),
                    FormatString("ClassType::AddProperty: accessors of %s.%s do not move %d bytes", GetName(),
                                 propertyName.c_str(), property->GetValueSize())
                        .c_str())) {
    delete property;
    return nullptr;
  }
  return AddPropertyObject(property);
}

Property* ClassType::AddPropertyOfType(const char* descriptor, int typeCode, PropertyGetter getter,
                                       PropertySetter setter) {
  return AddProperty(descriptor, CreateProperty(typeCode), getter, setter);
}

Property* ClassType::AddPropertyObject(Property* property) {
  if (!property) return nullptr;
  property->SetOwner(this);
  properties.push_back(property);
  valueWords += property->GetValueSize() / int(sizeof(Word));
  return property;
}

void ClassType::MakePropertiesForValueTypes(std::span<const int> valueTypes, std::vector<Property*>& made) {
  // Every place a multiple of operator new's alignment, as a lone one would be.
  constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  auto placeBytes = [](int valueType) { return (PropertySizeForValueType(valueType) + kAlign - 1) / kAlign * kAlign; };
  made.assign(valueTypes.size(), nullptr);
  size_t bytes = 0;
  for (int valueType : valueTypes) bytes += placeBytes(valueType);
  if (bytes == 0) return;
  auto* memory = static_cast<std::byte*>(::operator new(bytes));
  propertyBlocks.push_back({memory, bytes});
  blockProperties.reserve(blockProperties.size() + valueTypes.size());
  size_t at = 0;
  for (size_t i = 0; i < valueTypes.size(); ++i) {
    size_t place = placeBytes(valueTypes[i]);
    if (place == 0) continue;
    made[i] = CreatePropertyForValueTypeAt(valueTypes[i], memory + at);
    blockProperties.push_back(made[i]);
    at += place;
  }
}

bool ClassType::InPropertyBlock(const Property* property) const {
  for (const PropertyBlock& block : propertyBlocks)
    if (PointsInto(property, block.memory, block.bytes)) return true;
  return false;
}

Property* ClassType::RemoveProperty(const char* propertyName) {
  if (!propertyName) return nullptr;
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    Property* property = *it;
    if (std::strcmp(property->GetName(), propertyName) != 0) continue;
    if (InPropertyBlock(property)) return nullptr;
    properties.erase(it);
    valueWords -= property->GetValueSize() / int(sizeof(Word));
    return property;
  }
  return nullptr;
}

void ClassType::DeleteProperties() {
  for (Property* property : properties)
    if (propertyBlocks.empty() || !InPropertyBlock(property)) delete property;
  properties.clear();
  valueWords = 0;
  for (Property* property : blockProperties) std::destroy_at(property);
  blockProperties.clear();
  for (const PropertyBlock& block : propertyBlocks) ::operator delete(block.memory);
  propertyBlocks.clear();
}

int ClassType::GetNumProperties() const {
  return int(properties.size()) + (parent ? parent->GetNumProperties() : 0);
}

Property* ClassType::GetProperty(int index) const {
  if (index < 0) return nullptr;
  int inherited = parent ? parent->GetNumProperties() : 0;
  if (index < inherited) return parent->GetProperty(index);
  index -= inherited;
  return index < int(properties.size()) ? properties[index] : nullptr;
}

Property* ClassType::FindProperty(const char* propertyName) const {
  if (!propertyName) return nullptr;
  std::string_view wanted(propertyName);
  for (const ClassType* type = this; type; type = type->parent)
    for (Property* property : type->properties)
      if (property->HasName(wanted)) return property;
  return nullptr;
}

Property* ClassType::FindResourceProperty() const {
  for (Property* property : properties)
    if (property->GetType() == PT_RESOURCE) return property;
  return nullptr;
}

// --- methods -----------------------------------------------------------------

void ClassType::AddConstants(std::span<const NamedConstant> table) {
  for (const NamedConstant& constant : table) AddScriptConstant(constant.name, constant.value);
}

ScriptFunction* ClassType::AddMethod(const char* signature, NativeBinding native, uint32 methodFlags) {
  auto* function = new ScriptFunction(signature, this, native);
  function->SetFlags(methodFlags);
  return AddMethodObject(function);
}

ScriptFunction* ClassType::AddMethodObject(ScriptFunction* function) {
  if (!function) return nullptr;
  ++methodTableVersion;
  methods.push_back(function);
  return function;
}

ScriptFunction* ClassType::AddScriptMethods(std::span<const int> codeIndexes) {
  if (codeIndexes.empty()) return nullptr;
  ++methodTableVersion;
  std::allocator<ScriptFunction> allocator;
  ScriptFunction* block = allocator.allocate(codeIndexes.size());
  for (size_t i = 0; i < codeIndexes.size(); ++i) std::construct_at(block + i, this, codeIndexes[i]);
  methodBlocks.push_back({block, codeIndexes.size()});
  methods.reserve(methods.size() + codeIndexes.size());
  for (size_t i = 0; i < codeIndexes.size(); ++i) methods.push_back(block + i);
  return block;
}

void ClassType::DeleteMethods() {
  ++methodTableVersion;
  auto inBlock = [this](const ScriptFunction* function) {
    for (const MethodBlock& block : methodBlocks)
      if (PointsInto(function, block.first, block.count * sizeof(ScriptFunction))) return true;
    return false;
  };
  for (ScriptFunction* function : methods)
    if (methodBlocks.empty() || !inBlock(function)) delete function;
  methods.clear();
  std::allocator<ScriptFunction> allocator;
  for (const MethodBlock& block : methodBlocks) {
    std::destroy_n(block.first, block.count);
    allocator.deallocate(block.first, block.count);
  }
  methodBlocks.clear();
}

int ClassType::GetNumMethods() const { return int(methods.size()) + (parent ? parent->GetNumMethods() : 0); }

ScriptFunction* ClassType::GetMethod(int index) const {
  if (index < 0) return nullptr;
  int inherited = parent ? parent->GetNumMethods() : 0;
  if (index < inherited) return parent->GetMethod(index);
  index -= inherited;
  return index < int(methods.size()) ? methods[index] : nullptr;
}

ScriptFunction* ClassType::FindMethod(const char* methodName, bool searchAncestors) const {
  if (!methodName) return nullptr;
  // Loads ask every node for a hook most classes lack, past every method of
  // the chain: the first letter turns most names away before a full compare.
  const char first = methodName[0];
  for (const ClassType* type = this; type; type = searchAncestors ? type->parent : nullptr)
    for (ScriptFunction* function : type->methods) {
      const char* name = function->GetName();
      if (name[0] == first && std::strcmp(name, methodName) == 0) return function;
    }
  return nullptr;
}

// --- class table -------------------------------------------------------------

int GetClassCount() { return int(g_classTable.size()); }

ClassType* GetClassByIndex(int index) {
  return index >= 0 && index < int(g_classTable.size()) ? g_classTable[index] : nullptr;
}

ClassType* FindClass(const char* name) {
  if (!name) return nullptr;
  for (ClassType* type : g_classTable)
    if (std::strcmp(type->GetName(), name) == 0) return type;
  return nullptr;
}

Entity* CreateInstanceOfClass(const char* name) {
  ClassType* type = FindClass(name);
  return type ? type->CreateInstance() : nullptr;
}

void DeleteAllClasses() {
  // The first class is a tree's root in practice (parents register first);
  // deleting it takes its subtree out of the table.
  while (!g_classTable.empty()) delete g_classTable.front();
}
