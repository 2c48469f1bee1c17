#include "script/DeclarationBlock.h"

#include <strings.h>

#include <memory>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/TextHelpers.h"
#include "script/ScriptKeywords.h"

namespace {

std::vector<std::unique_ptr<DeclarationBlock>> g_classBlocks;  // indexed by class index
int g_scriptClassIndex = -1;
int g_nodeClassIndex = -1;

template <typename Entry>
int FindByName(const std::vector<Entry>& entries, const char* name, const std::string& (*nameOf)(const Entry&)) {
  if (!name) return -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (strcasecmp(nameOf(entries[i]).c_str(), name) == 0) return int(i);
  return -1;
}

// A method entry from a registered function: its name, result and argument types.
void DeclareFunction(DeclarationBlock& block, int index, const ScriptFunction& function) {
  DeclaredMethod* method = block.AddMethod(function.GetName(), index, function.GetResultType());
  if (!method) return;
  method->flags = function.GetFlags();
  for (int i = 0; i < function.GetArgumentCount(); ++i) method->signature.AddArgument(function.GetArgumentType(i));
}

}  // namespace

DeclaredProperty* DeclarationBlock::AddProperty(const char* propertyName, int index, int type) {
  if (index < 0) return nullptr;
  // An entry made by the growth is new already; one replaced is cleared.
  if (index >= int(properties.size()))
    properties.resize(size_t(index) + 1);
  else
    properties[size_t(index)] = DeclaredProperty();
  DeclaredProperty& entry = properties[size_t(index)];
  entry.name = propertyName ? propertyName : "";
  entry.type = type;
  return &entry;
}

DeclaredMethod* DeclarationBlock::AddMethod(const char* methodName, int index, int resultType) {
  if (index < 0) return nullptr;
  if (index >= int(methods.size()))
    methods.resize(size_t(index) + 1);
  else
    methods[size_t(index)] = DeclaredMethod();
  DeclaredMethod& entry = methods[size_t(index)];
  entry.signature.name = methodName ? methodName : "";
  entry.signature.resultType = resultType;
  return &entry;
}

int DeclarationBlock::AppendProperty(const char* propertyName, int type) {
  int index = GetPropertyCount();
  AddProperty(propertyName, index, type);
  return index;
}

int DeclarationBlock::AppendMethod(const char* methodName, int resultType) {
  int index = GetMethodCount();
  AddMethod(methodName, index, resultType);
  return index;
}

int DeclarationBlock::FindProperty(const char* propertyName) const {
  return FindByName<DeclaredProperty>(properties, propertyName,
                                      [](const DeclaredProperty& entry) -> const std::string& { return entry.name; });
}

int DeclarationBlock::FindMethod(const char* methodName) const {
  return FindByName<DeclaredMethod>(
      methods, methodName, [](const DeclaredMethod& entry) -> const std::string& { return entry.signature.name; });
}

void DeclarationBlock::Clear() {
  properties.clear();
  methods.clear();
}

uint32 DeclarationBlock::Checksum() const {
  uint32 sum = StringChecksum(name.c_str());
  for (size_t i = 0; i < properties.size(); ++i)
    sum += RotateLeft(StringChecksum(properties[i].name.c_str()) * uint32(properties[i].type + 1), int(i));
  for (size_t j = 0; j < methods.size(); ++j) sum += RotateLeft(methods[j].signature.Checksum(), int(j));
  return sum;
}

// --- the global blocks -------------------------------------------------------

DeclarationBlock& GetGlobalsBlock() {
  static DeclarationBlock block("globals");
  return block;
}

DeclarationBlock& GetExternsBlock() {
  static DeclarationBlock block("externs");
  return block;
}

DeclarationBlock& GetCurrentScriptBlock() {
  static DeclarationBlock block("currentscript");
  return block;
}

DeclarationBlock* CreateClassDeclaration(const char* name, int classIndex) {
  if (classIndex < 0) {
    LogPrintf("CreateClassDeclaration: class \"%s\" has no class index", name ? name : "");
    return nullptr;
  }
  if (classIndex >= int(g_classBlocks.size())) g_classBlocks.resize(size_t(classIndex) + 1);
  g_classBlocks[size_t(classIndex)] = std::make_unique<DeclarationBlock>(name);
  return g_classBlocks[size_t(classIndex)].get();
}

int GetNumClassDeclarations() { return int(g_classBlocks.size()); }

DeclarationBlock* GetClassDeclaration(int classIndex) {
  if (classIndex < 0 || classIndex >= int(g_classBlocks.size())) return nullptr;
  return g_classBlocks[size_t(classIndex)].get();
}

int FindClassDeclaration(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_classBlocks.size(); ++i)
    if (g_classBlocks[i] && g_classBlocks[i]->GetName() == name) return int(i);
  return -1;
}

void RegisterClassTypeNames() {
  for (size_t i = 0; i < g_classBlocks.size(); ++i)
    if (g_classBlocks[i]) AddTypeNameKeyword(g_classBlocks[i]->GetName().c_str(), KW_CLASS_TYPE + int(i));
}

void BuildDeclarationBlocks() {
  for (int classIndex = 0; classIndex < GetClassCount(); ++classIndex) {
    ClassType* type = GetClassByIndex(classIndex);
    if (!type || !type->HasFlag(CLASS_SCRIPT_VISIBLE)) continue;
    DeclarationBlock* block = CreateClassDeclaration(type->GetName(), classIndex);
    if (!block) continue;
    if (std::string_view(type->GetName()) == "Script") g_scriptClassIndex = classIndex;
    if (std::string_view(type->GetName()) == "Node") g_nodeClassIndex = classIndex;
    for (int i = 0; i < type->GetNumProperties(); ++i) {
      Property* property = type->GetProperty(i);
      block->AddProperty(property->GetName(), i, property->GetValueType());
    }
    for (int i = 0; i < type->GetNumMethods(); ++i) DeclareFunction(*block, i, *type->GetMethod(i));
  }
  DeclarationBlock& globals = GetGlobalsBlock();
  globals.Clear();
  for (int id = 0; id < GetGlobalFunctionCount(); ++id) DeclareFunction(globals, id, *GetGlobalFunction(id));
}

int GetScriptClassIndex() { return g_scriptClassIndex; }
int GetNodeClassIndex() { return g_nodeClassIndex; }

void ClearDeclarationBlocks() {
  GetGlobalsBlock().Clear();
  GetExternsBlock().Clear();
  GetCurrentScriptBlock().Clear();
  g_classBlocks.clear();
  g_scriptClassIndex = -1;
  g_nodeClassIndex = -1;
}
