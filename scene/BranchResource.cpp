/*
 * Keeps the shared record of one branch file: the GlobalId and custom class read from its header,
 * the Branch nodes using it, and the one branch allowed to edit it. The custom class holds
 * overrides and relays as properties placed at word offsets past the end of the existing ones.
 * Each change to the class is announced through the "classtypehaschanged" event carrying this
 * resource, which users match by id to rebuild their bindings. Save writes the file back with the
 * GlobalId, creating one first when there is none.
 */
#include "scene/BranchResource.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyFactory.h"
#include "core/ReaderStream.h"
#include "core/ValueType.h"
#include "resources/ResourceLookup.h"
#include "scene/Branch.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"

BranchResource::BranchResource(const char* name, const char* options) : ResourceRef(name, options) {
  // The qualified call runs this class's Load during construction.
  BranchResource::Load();
}

BranchResource::~BranchResource() {
  // Each user drops its pointer before the custom class is deleted.
  for (Branch* user : users) user->ForgetResource(this);
  DeleteCustomClass();
}

void BranchResource::Load() {
  loadState = 1;
  // The GlobalId stays none when the path, file system, file or header is missing or unreadable.
  globalId = GlobalId();
  FileSystem* fileSystem = GetFileSystem();
  if (!GetPath()[0] || !fileSystem) return;
  std::unique_ptr<ReaderStream> file(fileSystem->OpenRead(GetPath(), 0));
  if (!file) return;
  SceneFileReader reader;
  reader.Open(file.get(), GetPath(), nullptr);
  SceneHeader header;
  // The header reader builds the custom class directly into customClass.
  header.customClassTarget = &customClass;
  if (!reader.ReadHeader(header)) {
    LogPrintf("Branch file '%s': %s", GetPath(), reader.GetError().c_str());
    return;
  }
  globalId = header.globalId;
  if (customClass) LinkToBranchClass();
  // A re-read may have deleted or moved custom properties that the users'
  // bindings hold.
  if (!users.empty()) SendClassChanged();
}

void BranchResource::Rename(const char* name, const char* options, bool save) {
  // Renaming gives a fresh GlobalId before the base class renames.
  globalId = GlobalId::Create();
  ResourceRef::Rename(name, options, save);
}

bool BranchResource::Save(Node* branch, int idSystem) {
  if (globalId.IsZero()) globalId = GlobalId::Create();
  // On failure the stored file time is left unchanged.
  if (!SaveBranchFile(GetPath(), branch, globalId, idSystem, customClass, SCENE_KEEP_UNMAPPED_IDS)) return false;
  StoreFileTime();
  return true;
}

bool BranchResource::TryOpenForEdit(Branch* branch) {
  // The same branch asking again succeeds.
  if (editingBranch && editingBranch != branch) return false;
  editingBranch = branch;
  return true;
}

void BranchResource::CloseForEdit(Branch* branch) {
  // Only the current editor can release editing.
  if (editingBranch == branch) editingBranch = nullptr;
}

void BranchResource::AddUser(Branch* branch) {
  if (std::find(users.begin(), users.end(), branch) == users.end()) users.push_back(branch);
}

void BranchResource::RemoveUser(Branch* branch) {
  std::erase(users, branch);
  // A removed user also stops being the editor.
  CloseForEdit(branch);
}

ClassType* BranchResource::EnsureCustomClass() {
  if (!customClass) customClass = new ClassType("custom", nullptr, nullptr);
  LinkToBranchClass();
  return customClass;
}

void BranchResource::LinkToBranchClass() {
  if (customClass && Branch::ClassRecord) Branch::ClassRecord->LinkCustomClass(customClass);
}

// The end of the furthest property; for example, offset 2 with an 8-byte value ends at 3.
int BranchResource::NextValueOffset() const {
  int words = 0;
  if (customClass)
    for (Property* property : customClass->GetOwnProperties())
      words = std::max(words, property->GetValueOffset() + property->GetValueSize() / int(sizeof(Word)));
  return words;
}

void BranchResource::DeleteCustomClass() {
  delete customClass;
  customClass = nullptr;
}

void BranchResource::SendClassChanged() {
  EnsureId();
  SendEvent("classtypehaschanged", this, true);
}

Property* BranchResource::SetOverride(Node* innerNode, Property* innerProperty, bool on) {
  if (!innerNode || !innerProperty) return nullptr;
  // For example, "color_id12" for a node whose id number is 12.
  std::string name = std::string(innerProperty->GetName()) + "_id" + std::to_string(IdNumber(innerNode->GetId()));
  if (!on) {
    if (customClass) {
      delete customClass->RemoveProperty(name.c_str());
      // Removing the last property deletes the class; the event is sent even when no class exists.
      if (customClass->GetOwnProperties().empty()) DeleteCustomClass();
    }
    SendClassChanged();
    return nullptr;
  }
  ClassType* type = EnsureCustomClass();
  Property* property = nullptr;
  // An existing override is returned without sending the event.
  for (Property* own : type->GetOwnProperties())
    if (name == own->GetName()) property = own;
  if (!property) {
    Property* made = CreateProperty(innerProperty->GetType());
    if (!made) {
      LogPrintf("Branch '%s': property %s cannot be overridden", GetPath(), innerProperty->GetName());
      return nullptr;
    }
    // The offset is taken before adding, so the new property is not counted in its own placement.
    int offset = NextValueOffset();
    made->SetValueType(innerProperty->GetValueType());
    property = type->AddProperty(name.c_str(), made);
    if (!property) return nullptr;
    property->SetHint(innerProperty->GetHint());
    property->SetStateFlags(property->GetStateFlags() | PROPERTY_CUSTOM);
    property->SetValueOffset(offset);
    SendClassChanged();
  }
  return property;
}

Property* BranchResource::AddRelayProperty(const char* name, Node* innerNode, int pin) {
  if (!name || !innerNode) return nullptr;
  ClassType* type = EnsureCustomClass();
  Property* property = nullptr;
  for (Property* own : type->GetOwnProperties())
    if (std::string(name) == own->GetName()) property = own;
  if (!property) {
    Property* made = CreateProperty(PT_REF);
    int offset = NextValueOffset();
    property = made ? type->AddProperty(name, made) : nullptr;
    if (!property) return nullptr;
    property->SetStateFlags(property->GetStateFlags() | PROPERTY_CUSTOM);
    property->SetValueOffset(offset);
  }
  char hint[64];
  // For example, node number 12 and pin 3 give "signal,default=12-3"; pin 0 omits the suffix. The
  // hint is rewritten on every call.
  if (pin != 0)
    std::snprintf(hint, sizeof hint, "signal,default=%u-%d", IdNumber(innerNode->GetId()), pin);
  else
    std::snprintf(hint, sizeof hint, "signal,default=%u", IdNumber(innerNode->GetId()));
  property->SetHint(hint);
  SendClassChanged();
  return property;
}

void BranchResource::RemoveCustomProperty(const char* name) {
  if (!customClass || !name) return;
  Property* property = customClass->RemoveProperty(name);
  // An unknown name sends no event.
  if (!property) return;
  delete property;
  SendClassChanged();
}

BranchResource* FindOrCreateBranchResource(const char* name, const char* options) {
  BranchResource* resource = GetResource<BranchResource>(name, options);
  // A placeholder for a missing file: its rename gave it a fresh GlobalId.
  if (resource && resource->IsFileMissing()) resource->SetLoadState(4);
  return resource;
}
