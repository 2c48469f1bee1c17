#include "script/IncludedTables.h"

#include <map>
#include <memory>
#include <string>

#include "script/SymbolTable.h"

namespace {

struct IncludedEntry {
  std::unique_ptr<SymbolTable> table;
  bool flag = false;
};

std::map<std::string, IncludedEntry, ScriptNameLess>& Entries() {
  static std::map<std::string, IncludedEntry, ScriptNameLess> entries;
  return entries;
}

IncludedEntry* FindEntry(const char* scriptName) {
  if (!scriptName) return nullptr;
  auto found = Entries().find(std::string_view(scriptName));
  return found == Entries().end() ? nullptr : &found->second;
}

}  // namespace

SymbolTable* FindIncludedTable(const char* scriptName) {
  IncludedEntry* entry = FindEntry(scriptName);
  return entry ? entry->table.get() : nullptr;
}

bool GetIncludedTableFlag(const char* scriptName) {
  IncludedEntry* entry = FindEntry(scriptName);
  return entry && entry->flag;
}

void SetIncludedTableFlag(const char* scriptName, bool flag) {
  if (IncludedEntry* entry = FindEntry(scriptName)) entry->flag = flag;
}

SymbolTable* CreateIncludedTable(const char* scriptName) {
  IncludedEntry& entry = Entries()[scriptName ? scriptName : ""];
  entry.table = std::make_unique<SymbolTable>();
  entry.flag = false;
  return entry.table.get();
}

void RemoveIncludedTable(const char* scriptName) {
  if (!scriptName) return;
  auto found = Entries().find(std::string_view(scriptName));
  if (found != Entries().end()) Entries().erase(found);
}

int GetIncludedTableCount() { return int(Entries().size()); }

void ClearIncludedTables() { Entries().clear(); }
