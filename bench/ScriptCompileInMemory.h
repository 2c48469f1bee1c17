#pragma once
// Both compiler passes over a source held in memory, as the compile benchmarks
// time them: no class, link, listing or cache files. A compile error would make
// the timing meaningless, so it ends the benchmark.
#include <cstdlib>
#include <string>

#include "core/MemoryReader.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptCompiler.h"
#include "script/SymbolTable.h"

inline void CompileInMemory(const std::string& source, CompiledCode& out) {
  SymbolTable symbols;
  GetCurrentScriptBlock().Clear();
  MemoryReader reader(source.data(), int(source.size()));
  if (!ParseDeclarations(reader, symbols, GetCurrentScriptBlock(), nullptr) || !CompileProgram(reader, symbols, out))
    std::abort();
}
