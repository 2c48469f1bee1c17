#include "script/SymbolTable.h"

#include "script/CompileSpares.h"

SymbolTable::~SymbolTable() {
  KeepSpareList(SPARE_SYMBOLS_IN_SCOPE, symbols);
  KeepSpareList(SPARE_SYMBOLS_EXPIRED, expired);
}

size_t SymbolTable::FindSlot(std::string_view name, size_t hash) const {
  size_t mask = nameSlots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int entry = nameSlots[slot];
    if (entry == 0 || EqualsNoCase(symbols[size_t(entry - 1)].name, name)) return slot;
  }
}

void SymbolTable::GrowNameIndex(size_t slots) {
  std::vector<int> old = std::move(nameSlots);
  nameSlots.assign(slots, 0);
  size_t mask = slots - 1;
  for (int entry : old) {
    if (entry == 0) continue;
    size_t slot = nameHashes[size_t(entry - 1)] & mask;
    while (nameSlots[slot] != 0) slot = (slot + 1) & mask;
    nameSlots[slot] = entry;
  }
}

void SymbolTable::EraseSlot(size_t slot) {
  size_t mask = nameSlots.size() - 1;
  size_t gap = slot;
  for (size_t next = (slot + 1) & mask; nameSlots[next] != 0; next = (next + 1) & mask) {
    size_t home = nameHashes[size_t(nameSlots[next] - 1)] & mask;
    // The entry may fill the gap when its home is not inside (gap, next].
    bool homeAfterGap = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (homeAfterGap) continue;
    nameSlots[gap] = nameSlots[next];
    gap = next;
  }
  nameSlots[gap] = 0;
  --namesIndexed;
}

void SymbolTable::IndexSymbol(int index) {
  if ((namesIndexed + 1) * 2 > nameSlots.size()) GrowNameIndex(std::max<size_t>(64, nameSlots.size() * 2));
  const std::string& name = symbols[size_t(index)].name;
  size_t hash = HashNoCase(name);
  nameHashes.push_back(hash);
  size_t slot = FindSlot(name, hash);
  int entry = nameSlots[slot];
  shadowed.push_back(entry == 0 ? -1 : entry - 1);
  if (entry == 0) ++namesIndexed;
  nameSlots[slot] = index + 1;
}

void SymbolTable::TakeSymbols(std::vector<ScriptSymbol>&& inScope, std::vector<ScriptSymbol>&& expiredSymbols) {
  Clear();
  KeepSpareList(SPARE_SYMBOLS_IN_SCOPE, symbols);
  KeepSpareList(SPARE_SYMBOLS_EXPIRED, expired);
  symbols = std::move(inScope);
  expired = std::move(expiredSymbols);
  size_t count = symbols.size();
  size_t slots = 64;
  while (slots < count * 2) slots *= 2;
  GrowNameIndex(slots);
  shadowed.reserve(count);
  nameHashes.reserve(count);
  for (size_t i = 0; i < count; ++i) IndexSymbol(int(i));
}

void SymbolTable::LeaveScope() {
  --depth;
  if (expired.capacity() == 0) expired = TakeSpareList(SPARE_SYMBOLS_EXPIRED);
  while (!symbols.empty() && symbols.back().scopeDepth > depth) {
    int index = int(symbols.size()) - 1;
    size_t slot = FindSlot(symbols.back().name, nameHashes.back());
    if (nameSlots[slot] == index + 1) {
      if (shadowed.back() >= 0)
        nameSlots[slot] = shadowed.back() + 1;
      else
        EraseSlot(slot);
    }
    expired.push_back(std::move(symbols.back()));
    symbols.pop_back();
    shadowed.pop_back();
    nameHashes.pop_back();
  }
}

int SymbolTable::AddSymbol(const char* name, const char* valueText, int type, int kind, int address) {
  return AddSymbol(std::string_view(name ? name : ""), std::string_view(valueText ? valueText : ""), type, kind, address);
}

int SymbolTable::AddSymbol(std::string_view name, std::string_view valueText, int type, int kind, int address) {
  int index = int(symbols.size());
  if (symbols.capacity() == 0) symbols = TakeSpareList(SPARE_SYMBOLS_IN_SCOPE);
  ScriptSymbol& symbol = symbols.emplace_back();
  symbol.name = name;
  if (!valueText.empty()) symbol.valueText = valueText;
  symbol.type = type;
  symbol.kind = kind;
  symbol.scopeDepth = depth;
  symbol.address = address == kSymbolOwnIndexAddress ? index : address;
  IndexSymbol(index);
  return index;
}

int SymbolTable::FindSymbol(const char* name) const { return name ? FindSymbol(std::string_view(name)) : -1; }

int SymbolTable::FindSymbol(std::string_view name) const {
  if (nameSlots.empty()) return -1;
  return nameSlots[FindSlot(name, HashNoCase(name))] - 1;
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
  nameHashes.clear();
  nameSlots.clear();
  namesIndexed = 0;
  includedNames.clear();
  includedTables.clear();
  externRefs.clear();
}
