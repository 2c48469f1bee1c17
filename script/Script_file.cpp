// Script: the file a node runs, its variable block (size, defaults) and the
// tracking references to the entities the block holds.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/Log.h"
#include "core/ValueType.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"
#include "scene/NamedEvents.h"
#include "scene/NodeResourceFile.h"
#include "script/Script.h"

namespace {

constexpr char kDefaultKey[] = "default=";
constexpr int kMaxFileValueWords = 16;

// The program already names the file: the name as given, or in the form the
// registry keys it by (the base path stripped), case ignored either way.
bool NamesFile(const ScriptProgram& program, const char* fileName) {
  return strcasecmp(program.GetFileName().c_str(), fileName) == 0 ||
         strcasecmp(program.GetPath(), NormalizeResourceName(fileName).text) == 0;
}

}  // namespace

ScriptProgram* GetScriptProgram(const char* fileName, const char* options) {
  return GetResource<ScriptProgram>(fileName, options);
}

void Script::SetScriptFile(const char* fileName) {
  if (!fileName) fileName = "";
  if (program) {
    if (NamesFile(*program, fileName)) return;
    ReleaseProgram();
    if (GetCurrentScriptTask() == task.get() && task) SetCurrentScriptTask(nullptr);
    task.reset();
    std::fill(variables.begin(), variables.end(), Word(0));
  }
  program = GetScriptProgram(fileName, nullptr);
  if (program && program->GetVariableWordCount() > GetVariableCount())
    variables.assign(size_t(program->GetVariableWordCount()), 0);
  ApplyVariableDefaults();
  SendEvent("propertychange", this, true);
  BindCallbacks();
  RebuildEntityReferences();
  pendingState = -1;
  state = SCRIPT_READY;
}

const char* Script::GetScriptFile() const { return GetNodeResourceFile(const_cast<Script*>(this)); }

void Script::ApplyVariableDefaults() {
  if (!program) return;
  const SymbolTable& symbols = program->GetSymbols();
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind != SYMBOL_VARIABLE && symbol.kind != SYMBOL_PERSISTENT) continue;
    size_t at = symbol.valueText.find(kDefaultKey);
    if (at == std::string::npos) continue;
    // Only a value that fits the block is written.
    int words = ValueTypeSize(symbol.type);
    if (symbol.address < 0 || words <= 0 || symbol.address + words > GetVariableCount()) continue;
    if (words > kMaxFileValueWords) continue;
    Word value[kMaxFileValueWords] = {};
    TextToValue(symbol.type, symbol.valueText.c_str() + at + std::strlen(kDefaultKey), value);
    std::memcpy(&variables[size_t(symbol.address)], value, size_t(words) * sizeof(Word));
  }
}

void Script::ResizeVariableBlock(int words, bool keep) {
  std::vector<Word> old = std::move(variables);
  variables.assign(size_t(words > 0 ? words : 0), 0);
  ApplyVariableDefaults();
  if (keep) std::copy_n(old.begin(), std::min(old.size(), variables.size()), variables.begin());
}

int Script::FindFunction(const char* name) const {
  if (!program || !name) return -1;
  const SymbolTable& symbols = program->GetSymbols();
  int index = symbols.FindSymbol(name);
  if (index < 0 || symbols.GetSymbol(index).type != VT_FUNCTION) return -1;
  return symbols.GetSymbol(index).address;
}

void Script::BindCallbacks() {
  updateFunction = FindFunction("update");
  updateArgumentCount = 0;
  if (updateFunction >= 0) {
    // The parameters: locals of depth 1 scoped from the function's start,
    // below its frame base.
    const SymbolTable& symbols = program->GetSymbols();
    for (int i = 0; i < symbols.GetExpiredCount(); ++i) {
      const ScriptSymbol& local = symbols.GetExpiredSymbol(i);
      if (local.kind == SYMBOL_LOCAL && local.scopeDepth == 1 && local.scopeStart == updateFunction && local.address < 0)
        ++updateArgumentCount;
    }
    if (updateArgumentCount != 1 && updateArgumentCount != 2)
      LogPrintf("Invalid number of params on function 'update'. (float) or (float,int) expected.");
  }
  SubscribeEventFunctions();
  propertyChangedFunction = FindFunction("property_changed");
}

void Script::SubscribeEventFunctions() {
  for (const char* event : kEventFunctionNames) {
    UnsubscribeFromEvent(event, this);
    if (FindFunction(event) >= 0) SubscribeToEvent(event, this);
  }
}

void Script::ForEachEntityWord(bool withArrays, const std::function<void(Word&)>& visit) {
  if (!program) return;
  const SymbolTable& symbols = program->GetSymbols();
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) {
    const ScriptSymbol& symbol = symbols.GetSymbol(i);
    if (symbol.kind != SYMBOL_VARIABLE && symbol.kind != SYMBOL_PERSISTENT) continue;
    bool array = symbol.type == VT_ARRAY;
    if (array && !withArrays) continue;
    if (!IsEntityValueType(array ? symbol.elementType : symbol.type)) continue;
    int count = array ? symbol.arrayLength : 1;
    for (int k = 0; k < count; ++k)
      if (symbol.address + k >= 0 && symbol.address + k < GetVariableCount()) visit(variables[size_t(symbol.address + k)]);
  }
}

void Script::RebuildEntityReferences() {
  entityReferences.clear();
  int count = 0;
  ForEachEntityWord(true, [&](Word&) { ++count; });
  entityReferences.reserve(size_t(count) + 16);
  ForEachEntityWord(true, [&](Word& word) {
    auto reference = std::make_unique<ObjectRef>(this);
    reference->Set(ObjectId(uint32(word)));
    entityReferences.push_back(std::move(reference));
  });
}

void Script::OnReferenceChanged(IdObject* target, ObjectId newId) {
  // A deletion is handled by "nodedeletion"; an id that moves is rewritten.
  if (!target || newId == 0) return;
  RemapEntityIds(target->GetId(), newId, nullptr);
}

Script* FindScriptByName(const char* name) {
  if (!name || !Script::ClassRecord) return nullptr;
  for (int i = 0; i < Script::ClassRecord->GetNumInstances(); ++i) {
    Script* script = CastToScript(Script::ClassRecord->GetInstance(i));
    if (!script || !script->GetProgram()) continue;
    if (strcasecmp(script->GetProgram()->GetFileTitle().c_str(), name) == 0) return script;
  }
  return nullptr;
}
