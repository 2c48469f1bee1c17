#pragma once
// What one script declares: its variables, constants, functions, parameters
// and locals (ScriptSymbol), in declaration order, with the scopes the
// compiler opens and leaves. Symbols of a scope that was left move to the
// expired list, where the debugger still finds them by name and code range.
// The table also records the scripts it includes (with their tables, borrowed
// from the included-tables map) and the external references the linker
// patches.
//
// FindSymbol ignores case and answers the latest declaration still in scope,
// so a local shadows a script variable of the same name; it is one hash
// look-up in an open-addressed table of symbol indexes (no node and no copy of
// the name per symbol). Names are kept whole: two long names that share their first 31
// characters stay two symbols.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextHelpers.h"
#include "core/Types.h"

// Script names (file titles, the names of included scripts) compare with ASCII
// letters folded, as the file names they stand for do: "include Door" finds
// the program of "door.script".
inline bool ScriptNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}
struct ScriptNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return (x >= 'A' && x <= 'Z' ? x + 32 : x) < (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
  }
};

enum SymbolKind {
  SYMBOL_VARIABLE = 1,
  SYMBOL_PERSISTENT = 2,
  SYMBOL_LOCAL = 3,  // a local variable or a parameter
  SYMBOL_CONSTANT = 4,
};

// Function flags of a function symbol (and of its method entry).
enum : uint32 {
  SYMBOL_FUNCTION_BASE_FLAGS = 7,
  SYMBOL_FUNCTION_SIGNAL = 8,
  SYMBOL_FUNCTION_STATE = 16,
  SYMBOL_FUNCTION_NESTED = 32,
};

// AddSymbol's address that stands for the new symbol's own index.
constexpr int kSymbolOwnIndexAddress = -1000;

struct ScriptSymbol {
  std::string name;
  // A constant's literal text; after a load from the symbol cache, a persistent
  // variable's format text.
  std::string valueText;
  int added = 1;
  int type = 0;  // 13 for a function, 15 for an array
  // A SymbolKind; for a nested function the symbol index of the enclosing function.
  int kind = 0;
  uint32 functionFlags = 0;
  int arrayLength = 0;
  int elementType = 0;
  // 0 script level, 1 a function's parameters, 2 and up the blocks inside it.
  int scopeDepth = 0;
  // Variable: word offset in the variable block; local or parameter: word
  // offset from the frame base; function: code address (-1 until compiled);
  // constant: its own symbol index.
  int address = 0;
  int scopeStart = 0;  // code word indexes where a local's scope begins and ends
  int scopeEnd = 0;
  // Persistent variable: its property entry in "currentscript"; function: its
  // method entry there; otherwise -1.
  int index = -1;
};

struct ScriptExternRef {
  std::string name;  // the symbol in an included script
  int codeIndex = 0; // the code word to patch
};

class SymbolTable {
 public:
  SymbolTable() = default;
  // Hands the symbol lists' room to the next table (CompileSpares.h).
  ~SymbolTable();
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  void EnterScope() { ++depth; }
  // Depth - 1; every symbol at the end of the list deeper than the new depth
  // leaves the name index and moves to the expired list.
  void LeaveScope();
  int GetScopeDepth() const { return depth; }

  // Appends a symbol at the current depth; returns its index.
  int AddSymbol(const char* name, const char* valueText, int type, int kind, int address);
  // The same with texts whose lengths are known (names read by the compiler).
  int AddSymbol(std::string_view name, std::string_view valueText, int type, int kind, int address);
  // Takes whole lists of records as they stand (a symbol cache being read)
  // into an emptied table: the symbols in scope, indexed by name, and the
  // expired ones.
  void TakeSymbols(std::vector<ScriptSymbol>&& inScope, std::vector<ScriptSymbol>&& expiredSymbols);
  ScriptSymbol& GetSymbol(int index) { return symbols[size_t(index)]; }
  const ScriptSymbol& GetSymbol(int index) const { return symbols[size_t(index)]; }
  int GetSymbolCount() const { return int(symbols.size()); }
  // The last symbol in scope with the name, without regard to case; -1 when none.
  int FindSymbol(const char* name) const;
  // The same for a name whose length is known (a name read by the compiler).
  int FindSymbol(std::string_view name) const;
  // The last symbol with that type and address; -1 when none.
  int FindSymbolByTypeAndAddress(int type, int address) const;

  int GetExpiredCount() const { return int(expired.size()); }
  const ScriptSymbol& GetExpiredSymbol(int index) const { return expired[size_t(index)]; }
  // The last expired symbol with exactly that name and kind; -1 when none.
  int FindExpiredSymbol(const char* name, int kind) const;

  // Included scripts, by exact name, in include order, with their tables.
  bool IsIncluded(const char* scriptName) const;
  // False when the name is already there.
  bool AddIncludedName(const char* scriptName);
  void AddIncludedTable(const SymbolTable* table) { includedTables.push_back(table); }
  int GetIncludedCount() const { return int(includedNames.size()); }
  const std::string& GetIncludedName(int index) const { return includedNames[size_t(index)]; }
  int GetIncludedTableCount() const { return int(includedTables.size()); }
  const SymbolTable* GetIncludedTable(int index) const { return includedTables[size_t(index)]; }
  // Forgets the borrowed tables and keeps the names. The tables serve the
  // code pass only, and an entry of the included-tables map may be deleted
  // once the pass is over.
  void DropIncludedTables() { includedTables.clear(); }

  void AddExternRef(const char* name, int codeIndex);
  // The code pass records its references anew each time it runs.
  void ClearExternRefs() { externRefs.clear(); }
  int GetExternRefCount() const { return int(externRefs.size()); }
  const ScriptExternRef& GetExternRef(int index) const { return externRefs[size_t(index)]; }

  void Clear();

 private:
  // Vectors: a cache load takes them whole; a compile moves a symbol a few
  // times over as they double (a deque's small chunks cost an allocation for
  // every four symbols).
  // References into them hold only until the next symbol is added.
  std::vector<ScriptSymbol> expired;
  int depth = 0;
  std::vector<ScriptSymbol> symbols;
  // The slot of the name index that holds the name (its symbol index + 1), or
  // the empty slot where it would go.
  size_t FindSlot(std::string_view name, size_t hash) const;
  // Indexes a symbol under its name; every symbol before it is indexed.
  void IndexSymbol(int index);
  // Empties a slot, moving later entries of its probe run back into the gap.
  void EraseSlot(size_t slot);
  void GrowNameIndex(size_t slots);

  // Per symbol, the symbol of the same name it shadows (-1 none), so that
  // leaving a scope restores the outer one in the name index; and its name's
  // hash, so the index grows and closes gaps without hashing names again.
  std::vector<int> shadowed;
  std::vector<size_t> nameHashes;
  // The name index: open addressing with linear probing over a power-of-two
  // table, at most half full; 0 an empty slot, else a symbol index + 1.
  std::vector<int> nameSlots;
  size_t namesIndexed = 0;
  std::vector<std::string> includedNames;
  std::vector<const SymbolTable*> includedTables;
  std::vector<ScriptExternRef> externRefs;
};
