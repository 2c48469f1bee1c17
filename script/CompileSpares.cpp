#include "script/CompileSpares.h"

#include <utility>

namespace {

struct Spares {
  std::vector<ScriptSymbol> symbolLists[2];
  std::vector<int32> wordLists[2];
  Spares();
  ~Spares();
};

// Lists are kept only while this thread's spares exist: a table destroyed
// after them (a static one, at exit) frees its room as usual.
thread_local bool g_sparesMade = false;
thread_local bool g_sparesGone = false;

Spares::Spares() { g_sparesMade = true; }
Spares::~Spares() { g_sparesGone = true; }

Spares& GetSpares() {
  thread_local Spares spares;
  return spares;
}

template <class T>
std::vector<T> Take(std::vector<T>& spare) {
  std::vector<T> list;
  list.swap(spare);
  return list;
}

template <class T>
void Keep(std::vector<T>* spare, std::vector<T>& list) {
  list.clear();
  if (spare && list.capacity() > spare->capacity()) spare->swap(list);
  std::vector<T>().swap(list);
}

}  // namespace

std::vector<ScriptSymbol> TakeSpareList(SpareSymbolList use) {
  if (g_sparesGone) return {};
  return Take(GetSpares().symbolLists[use]);
}

std::vector<int32> TakeSpareList(SpareWordList use) {
  if (g_sparesGone) return {};
  return Take(GetSpares().wordLists[use]);
}

void KeepSpareList(SpareSymbolList use, std::vector<ScriptSymbol>& list) {
  Keep(g_sparesMade && !g_sparesGone ? &GetSpares().symbolLists[use] : nullptr, list);
}

void KeepSpareList(SpareWordList use, std::vector<int32>& list) {
  Keep(g_sparesMade && !g_sparesGone ? &GetSpares().wordLists[use] : nullptr, list);
}
