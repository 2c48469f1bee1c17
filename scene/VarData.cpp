#include "scene/VarData.h"

#include <strings.h>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "resources/DataFile.h"
#include "scene/NamedEvents.h"
#include "scene/NodeResourceFile.h"

ClassType* VarData::ClassRecord = nullptr;

namespace {

bool IsTextData(const char* path) {
  std::string extension = GetFileExtension(path);
  for (const char* text : {"txt", "xml", "raw"})
    if (strcasecmp(extension.c_str(), text) == 0) return true;
  return false;
}

}  // namespace

VarData::~VarData() { ReleaseResource(dataFile); }

ClassType* VarData::GetClass() const { return ClassRecord; }

ResourceRef* VarData::GetMainResource() { return dataFile; }

const char* VarData::FillImplicitName(FixedString& buffer) {
  buffer.Assign(dataFile ? dataFile->GetShortName() : "");
  return buffer.text;
}

void VarData::SetDataFile(const char* path) {
  DataFile* file = path && *path ? GetDataFileResource(path) : nullptr;
  if (file == dataFile) {
    ReleaseResource(file);
    return;
  }
  ReleaseResource(dataFile);
  store.reset();
  unreadable = false;
  dataFile = file;
  if (file) {
    store = std::make_unique<Settings>();
    bool text = IsTextData(file->GetPath()) && file->Data();
    if (text) store->Parse(reinterpret_cast<const char*>(file->Data()), int(file->GetSize()));
    unreadable = !text && file->GetState() != RESOURCE_FILE_MISSING;
    store->SetFileName(path);
  }
  SendEvent("propertychange", this, true);
}

int VarData::GetNumVars() { return store ? store->GetCount() : 0; }

bool VarData::DoesVarExist(const char* key) { return store && store->HasKey(key); }

void VarData::SetVar(const char* key, const char* value) {
  if (store) store->SetString(key, value);
}

const char* VarData::GetVar(const char* key) { return StringPoolStore(store ? store->GetString(key) : ""); }

bool VarData::Save() {
  if (!store) return false;
  if (unreadable) {
    LogPrintf("VarData::Save: \"%s\" exists but holds no text data; not replaced", store->GetFileName());
    return false;
  }
  return store->Save();
}

void RegisterVarDataClass() {
  if (VarData::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "VarData", [] { return static_cast<Entity*>(new VarData); }, &VarData::ClassRecord);
  VarData::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddProperty("vardata:data", new ResourceProperty, Getter<&GetNodeResourceFile>,
                    Setter<&VarData::SetDataFile>);
  const uint32 flags = FUNCTION_SCRIPT_METHOD | FUNCTION_TAKES_BLOCK;
  type->AddMethod("GetNumVars():int", Native<&VarData::GetNumVars>, flags);
  type->AddMethod("DoesVarExist(string):bool", Native<&VarData::DoesVarExist>, flags);
  type->AddMethod("SetVar(string,string)", Native<&VarData::SetVar>, flags);
  type->AddMethod("GetVar(string):string", Native<&VarData::GetVar>, flags);
  type->AddMethod("Save():bool", Native<&VarData::Save>, flags);
}
