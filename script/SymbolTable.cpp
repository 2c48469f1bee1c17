#include "script/SymbolTable.h"

void SymbolTable::LeaveScope() {
  --depth;
  while (!symbols.empty() && symbols.back().scopeDepth > depth) {
    int index = int(symbols.size()) - 1;
    auto found = nameIndex.find(symbols.back().name);
    if (found != nameIndex.end() && found->second == index) {
      if (shadowed.back() >= 0)
        found->second = shadowed.back();
      else
        nameIndex.erase(found);
    }
    expired.push_back(std::move(symbols.back()));
    symbols.pop_back();
    shadowed.pop_back();
  }
}

int SymbolTable::AddSymbol(const char* name, const char* valueText, int type, int kind, int address) {
  int index = int(symbols.size());
  ScriptSymbol symbol;
  symbol.name = name ? name : "";
  symbol.valueText = valueText ? valueText : "";
  symbol.type = type;
  symbol.kind = kind;
  symbol.scopeDepth = depth;
  symbol.address = address == kSymbolOwnIndexAddress ? index : address;
  auto [slot, inserted] = nameIndex.try_emplace(symbol.name, index);
  shadowed.push_back(inserted ? -1 : slot->second);
  slot->second = index;
  symbols.push_back(std::move(symbol));
  return index;
}

int SymbolTable::FindSymbol(const char* name) const {
  if (!name) return -1;
  auto found = nameIndex.find(std::string_view(name));
  return found == nameIndex.end() ? -1 : found->second;
}

int SymbolTable::FindSymbolByTypeAndAddress(int type, int address) const {
  for (int i = int(symbols.size()) - 1; i >= 0; --i)
    if (symbols[size_t(i)].type == type && symbols[size_t(i)].address == address) return i;
  return -1;
}

int SymbolTable::FindExpiredSymbol(const char* name, int kind) const {
  if (!name) return -1;
  for (int i = int(expired.size()) - 1; i >= 0; --i)
    if (expired[size_t(i)].kind == kind && expired[size_t(i)].name == name) return i;
  return -1;
}

bool SymbolTable::IsIncluded(const char* scriptName) const {
  if (!scriptName) return false;
  for (const std::string& included : includedNames)
    if (ScriptNamesEqual(included, scriptName)) return true;
  return false;
}

bool SymbolTable::AddIncludedName(const char* scriptName) {
  if (!scriptName || IsIncluded(scriptName)) return false;
  includedNames.emplace_back(scriptName);
  return true;
}

void SymbolTable::AddExternRef(const char* name, int codeIndex) {
  externRefs.push_back({name ? name : "", codeIndex});
}

void SymbolTable::Clear() {
  expired.clear();
  depth = 0;
  symbols.clear();
  shadowed.clear();
  nameIndex.clear();
  includedNames.clear();
  includedTables.clear();
  externRefs.clear();
}
