#include "resources/ResourceRef.h"

#include <cstring>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ScriptFunction.h"
#include "core/TextHelpers.h"
#include "resources/ResourceRegistry.h"

ClassType* ResourceRef::ClassRecord = nullptr;

namespace {

FileSystem* g_resourceFileSystem = nullptr;

}  // namespace

ResourceRef::ResourceRef(const char* name, const char* newOptions) {
  AssignNames(name, newOptions);
  if (key.text[0]) resource_registry::Enter(this);
  fileTime = ResourceRef::GetFileTime();
}

ResourceRef::~ResourceRef() { LeaveRegistry(); }

ClassType* ResourceRef::GetClass() const { return ClassRecord; }

uint64_t ResourceRef::GetFileTime() {
  FileSystem* fileSystem = GetFileSystem();
  return fileSystem && path.text[0] ? fileSystem->GetFileTime(path.text) : 0;
}

bool ResourceRef::SaveAs(const char*) { return false; }

void ResourceRef::GetInfoValues(int2*) {}

const char* ResourceRef::GetInfoFieldName(int) { return ""; }

void ResourceRef::AssignNames(const char* name, const char* newOptions) {
  NormalizeResourceName(path, name);
  CopyString(options, newOptions ? newOptions : "", sizeof options);
  key.Concat(path.text, options);

  // A dot in a folder name starts no extension ("maps.v2/level" has none).
  const char* dot = FindExtensionDot(path.text);
  CopyString(extension, dot ? dot + 1 : "", sizeof extension);

  const char* slash = std::strrchr(path.text, '/');
  CopyString(shortName, slash ? slash + 1 : path.text, sizeof shortName);
  char* shortDot = std::strrchr(shortName, '.');
  shortNameLength = 0;
  if (shortDot) {
    *shortDot = '\0';
    shortNameLength = uint32_t(shortDot - shortName);
  }
}

void ResourceRef::LeaveRegistry() {
  if (key.text[0]) resource_registry::Leave(this);
}

bool ResourceRef::IsRegistered() const { return key.text[0] && FindRegisteredResource(key.text) == this; }

void ResourceRef::Rename(const char* name, const char* newOptions, bool save) {
  LeaveRegistry();
  AssignNames(name, newOptions);
  if (!name || !*name) return;
  // The count stays: the holders of the resource still hold it under its new
  // name.
  resource_registry::Enter(this);
  if (save && !IsFileMissing()) SaveAs(name);
}

void ResourceRef::Release() {
  if (--referenceCount > 0) return;
  LeaveRegistry();
  delete this;
}

bool ResourceRef::CheckReload() {
  uint64_t time = GetFileTime();
  if (time == fileTime) return false;
  Load();
  fileTime = time;
  LogPrintf("Resource '%s' reloaded", path.text);
  return true;
}

ObjectId ResourceRef::EnsureId() {
  if (GetId() == 0) {
    int number = IdRegistry::GetNextFreeNumber(0);
    if (number != 0) SetId(MakeObjectId(0, uint32_t(number)));
  }
  return GetId();
}

void ResourceRef::SendResourceChanged() {
  EnsureId();
  SendEntityEvent("resourcechanged", this, true);
}

ResourceRef* ResourceRef::Find(const char* name, const char* findOptions) {
  // The key as the registry holds it: name then options, cut at 259 characters.
  char findKey[FixedString::kCapacity];
  size_t nameLength = name ? strnlen(name, FixedString::kCapacity - 1) : 0;
  size_t optionsLength = findOptions ? strnlen(findOptions, FixedString::kCapacity - 1 - nameLength) : 0;
  if (nameLength) std::memcpy(findKey, name, nameLength);
  if (optionsLength) std::memcpy(findKey + nameLength, findOptions, optionsLength);
  findKey[nameLength + optionsLength] = '\0';
  ResourceRef* resource = FindRegisteredResource(findKey);
  if (resource) resource->AddRef();
  return resource;
}

void ResourceRef::SetFileSystem(FileSystem* fileSystem) { g_resourceFileSystem = fileSystem; }

FileSystem* ResourceRef::GetFileSystem() { return g_resourceFileSystem ? g_resourceFileSystem : FileSystem::Get(); }

void ResourceRef::ClearRegistry() { resource_registry::Clear(); }

void RegisterResourceRefClass() {
  if (ResourceRef::ClassRecord) return;
  RegisterEntityClass();
  auto* type = new ClassType("ResourceRef", nullptr, &ResourceRef::ClassRecord);
  ResourceRef::ClassRecord = type;
  type->SetParent(Entity::ClassRecord);
  type->SetCategory("Resource");
  const uint32 flags = FUNCTION_SCRIPT_METHOD | FUNCTION_TAKES_BLOCK;
  type->AddMethod("Reload", Native<&ResourceRef::ScriptReload>, flags);
  type->AddMethod("Rename(string)", Native<&ResourceRef::ScriptRename>, flags);
  type->AddMethod("SaveAs(string)", Native<&ResourceRef::ScriptSaveAs>, flags);
}
