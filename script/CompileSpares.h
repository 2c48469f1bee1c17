#pragma once
// Room kept from one compile for the next. Compiling a long script fills lists
// of megabytes (symbols, expired symbols, code words, line table). Freed at the
// end of the compile, that memory goes back to the system, and the next
// compile takes every page of it fresh again; where page faults are slow that
// costs more than the compile itself. A list handed back here keeps its room,
// emptied, for the next compile on the same thread: one list per use, the
// roomier of the two kept, so the room held is that of the longest script.
#include <vector>

#include "core/Types.h"
#include "script/SymbolTable.h"

enum SpareSymbolList { SPARE_SYMBOLS_IN_SCOPE, SPARE_SYMBOLS_EXPIRED };
enum SpareWordList { SPARE_CODE_WORDS, SPARE_LINE_TABLE };

// An empty list, with the room of the last one handed back for that use.
std::vector<ScriptSymbol> TakeSpareList(SpareSymbolList use);
std::vector<int32> TakeSpareList(SpareWordList use);
// Empties the list and keeps its room when it has more than the spare; the
// list is left empty either way.
void KeepSpareList(SpareSymbolList use, std::vector<ScriptSymbol>& list);
void KeepSpareList(SpareWordList use, std::vector<int32>& list);
