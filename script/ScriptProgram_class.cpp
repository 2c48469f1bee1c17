// ScriptProgram: the per-script class "Script_<name>" (persistent variables as
// properties, script functions as methods), the signal tables built from it,
// and variable look-up by name.
#include <strings.h>

#include <cstring>
#include <vector>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "scene/NamedEvents.h"
#include "script/DeclarationBlock.h"
#include "script/Script.h"
#include "script/ScriptProgram.h"
#include "script/ScriptType.h"

namespace {

// The property system knows string64 by another code than the scripts.
int PropertyValueType(int scriptType) { return scriptType == VT_STRING64_ALIAS ? VT_STRING64 : scriptType; }

// The value type a property made for the script type reports: a plain entity
// reference is typed to the Entity class.
int PropertyTypeOf(int scriptType) {
  if (scriptType == VT_ENTITY && Entity::ClassRecord) return VT_ENTITY_OF_CLASS + Entity::ClassRecord->GetClassIndex();
  return PropertyValueType(scriptType);
}

// The method entry of a function symbol in "currentscript", or null.
const DeclaredMethod* MethodEntry(const ScriptSymbol& symbol) {
  const DeclarationBlock& block = GetCurrentScriptBlock();
  return symbol.index >= 0 && symbol.index < block.GetMethodCount() ? &block.GetMethod(symbol.index) : nullptr;
}

const std::string& FormatText(const ScriptSymbol& symbol) {
  const DeclarationBlock& block = GetCurrentScriptBlock();
  if (symbol.index >= 0 && symbol.index < block.GetPropertyCount()) return block.GetProperty(symbol.index).format;
  return symbol.valueText;
}

bool IsStateFunction(const ScriptSymbol& symbol) {
  const DeclaredMethod* entry = MethodEntry(symbol);
  return entry ? entry->isState : (symbol.functionFlags & SYMBOL_FUNCTION_STATE) != 0;
}

// How a method made from the symbol compares with an existing one: 0 equal,
// 2 equal but for the code address, 3 different.
int CompareMethod(const ScriptFunction& method, const ScriptSymbol& symbol) {
  const DeclaredMethod* entry = MethodEntry(symbol);
  int resultType = entry ? entry->signature.resultType : 0;
  int argumentCount = entry ? entry->signature.argumentCount : 0;
  if (symbol.name != method.GetName() || method.GetResultType() != resultType ||
      method.GetArgumentCount() != argumentCount || method.HasFlag(FUNCTION_STATE) != IsStateFunction(symbol))
    return SCRIPT_CLASS_CHANGED;
  for (int i = 0; i < argumentCount; ++i)
    if (method.GetArgumentType(i) != entry->signature.argumentTypes[i]) return SCRIPT_CLASS_CHANGED;
  return method.GetCodeIndex() == symbol.address ? 0 : SCRIPT_CLASS_ADDRESSES_MOVED;
}

// 0 when the class holds exactly what the symbols declare, else 2 or 3.
int CompareClass(const ClassType& type, const SymbolTable& symbols) {
  const std::vector<Property*>& properties = type.GetOwnProperties();
  const std::vector<ScriptFunction*>& methods = type.GetOwnMethods();
  size_t property = 0, method = 0;
  int result = 0;
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind == SYMBOL_PERSISTENT && symbol.type != VT_FUNCTION) {
      if (property >= properties.size()) return SCRIPT_CLASS_CHANGED;
      const Property& existing = *properties[property++];
      if (symbol.name != existing.GetName() || existing.GetValueType() != PropertyTypeOf(symbol.type))
        return SCRIPT_CLASS_CHANGED;
    } else if (symbol.type == VT_FUNCTION) {
      if (method >= methods.size()) return SCRIPT_CLASS_CHANGED;
      int compared = CompareMethod(*methods[method++], symbol);
      if (compared == SCRIPT_CLASS_CHANGED) return compared;
      if (compared) result = compared;
    }
  }
  if (property != properties.size() || method != methods.size()) return SCRIPT_CLASS_CHANGED;
  return result;
}

}  // namespace

int ScriptProgram::BuildScriptClass() {
  int result = SCRIPT_CLASS_CHANGED;
  bool rebuilt = scriptClass != nullptr;
  if (scriptClass) {
    int compared = CompareClass(*scriptClass, symbols);
    if (compared == 0) return SCRIPT_CLASS_UNCHANGED;
    result = compared;
    scriptClass->DeleteProperties();
    scriptClass->DeleteMethods();
  } else {
    // No static pointer slot: the program owns the class and deletes it, even
    // after a reset of the class table has detached it.
    scriptClass = new ClassType(("Script_" + scriptName).c_str(), nullptr, nullptr);
  }
  scriptClass->SetFlags(scriptClass->GetFlags() | CLASS_SHARED_INSTANCES | CLASS_UPDATE_IN_EDITOR |
                        CLASS_RECORD_PER_OBJECT);
  if (Script::ClassRecord && scriptClass->GetParent() != Script::ClassRecord)
    scriptClass->SetParent(Script::ClassRecord);
  persistentWords = 0;
  // The properties and the methods each in one block, in symbol order.
  std::vector<int> valueTypes, codeIndexes;
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind == SYMBOL_PERSISTENT && symbol.type != VT_FUNCTION)
      valueTypes.push_back(PropertyValueType(symbol.type));
    else if (symbol.type == VT_FUNCTION)
      codeIndexes.push_back(symbol.address);
  }
  std::vector<Property*> properties;
  scriptClass->MakePropertiesForValueTypes(valueTypes, properties);
  size_t nextProperty = 0;
  ScriptFunction* method = scriptClass->AddScriptMethods(codeIndexes);
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind == SYMBOL_PERSISTENT && symbol.type != VT_FUNCTION) {
      persistentWords += ScriptTypeWords(symbol.type);
      Property* property = properties[nextProperty++];
      if (!property) continue;
      property->Init(symbol.name.c_str(), FormatText(symbol).c_str(), {}, {});
      property->SetValueOffset(symbol.address);
      scriptClass->AddPropertyObject(property);
    } else if (symbol.type == VT_FUNCTION) {
      method->ParseName(symbol.name);
      const DeclaredMethod* entry = MethodEntry(symbol);
      if (entry) {
        for (int a = 0; a < entry->signature.argumentCount; ++a)
          method->AddArgumentType(entry->signature.argumentTypes[a]);
        method->SetResultType(entry->signature.resultType);
      }
      uint32 flags = (symbol.functionFlags | FUNCTION_SCRIPT_METHOD) & ~uint32(FUNCTION_EDITOR_COMMAND);
      if (IsStateFunction(symbol)) flags |= FUNCTION_STATE;
      if (method->GetArgumentCount() == 0) flags |= FUNCTION_EDITOR_COMMAND;
      method->SetFlags(flags);
      ++method;
    }
  }
  // A rebuilt class deleted the methods the nodes' subscriptions held.
  if (rebuilt) ResubscribeNodes();
  SendEvent("classtypehaschanged", nullptr, false);
  return result;
}

void ScriptProgram::BuildSignalTables() {
  signalInputs.clear();
  signalOutputs.clear();
  if (!scriptClass) return;
  // Only a name that some signal method has can find one: the class's own
  // look-up, a walk over all its methods, is left for those few.
  std::vector<const char*> signalNames;
  for (const ScriptFunction* method : scriptClass->GetOwnMethods())
    if (method->HasFlag(FUNCTION_SIGNAL)) signalNames.push_back(method->GetName());
  auto mayBeSignal = [&](const std::string& name) {
    for (const char* signalName : signalNames)
      if (std::strcmp(name.c_str(), signalName) == 0) return true;
    return false;
  };
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.type == VT_FUNCTION && symbol.index >= 0) {
      if (!mayBeSignal(symbol.name)) continue;
      const ScriptFunction* method = scriptClass->FindMethod(symbol.name.c_str(), false);
      if (method && method->HasFlag(FUNCTION_SIGNAL) && int(signalInputs.size()) < kMaxSignalPins)
        signalInputs.push_back(i);
    } else if (symbol.type == VT_ENTITY && symbol.index >= 0) {
      const Property* property = scriptClass->FindProperty(symbol.name.c_str());
      if (property && property->GetOwner() == scriptClass && strcasecmp(property->GetHint(), "signal") == 0 &&
          int(signalOutputs.size()) < kMaxSignalPins)
        signalOutputs.push_back(i);
    }
  }
}

const char* ScriptProgram::GetSignalInputName(int index) const {
  if (index < 0 || index >= GetSignalInputCount()) return "<none>";
  return symbols.GetSymbol(signalInputs[size_t(index)]).name.c_str();
}

const ScriptSymbol* ScriptProgram::GetSignalOutputSymbol(int index) const {
  if (index < 0 || index >= GetSignalOutputCount()) return nullptr;
  return &symbols.GetSymbol(signalOutputs[size_t(index)]);
}

int ScriptProgram::GetSignalInputAddress(int index) const {
  if (index < 0 || index >= GetSignalInputCount()) return -1;
  return symbols.GetSymbol(signalInputs[size_t(index)]).address;
}

int ScriptProgram::GetSignalOutputAddress(int index) const {
  const ScriptSymbol* symbol = GetSignalOutputSymbol(index);
  return symbol ? symbol->address : -1;
}

int ScriptProgram::FindVariableAddress(const char* name, const char* scopeName) const {
  if (!name) return -1;
  if (scopeName && *scopeName) {
    std::string scoped = std::string(scopeName) + "." + name;
    if (scoped.size() > 63) scoped.resize(63);
    int index = symbols.FindSymbol(scoped.c_str());
    if (index >= 0) return symbols.GetSymbol(index).address;
  }
  int index = symbols.FindSymbol(name);
  return index < 0 ? -1 : symbols.GetSymbol(index).address;
}
