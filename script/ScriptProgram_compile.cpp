// ScriptProgram::CompileFromSource: the two passes of the compiler over the
// script file and the take-over of their results.
#include <string>

#include "core/Log.h"
#include "core/MemoryReader.h"
#include "script/DeclarationBlock.h"
#include "script/IncludedTables.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptFileIo.h"
#include "script/ScriptProgram.h"

// A Linked program compiled again without force parses its source again too:
// the source has changed, and the "currentscript" declarations that the code
// pass reads belong to whichever script was parsed last.
bool ScriptProgram::CompileFromSource(bool force) {
  if (force || status < PROGRAM_PARSED || status == PROGRAM_LINKED) status = PROGRAM_NOT_LOADED;
  if (status == PROGRAM_COMPILED) return true;
  std::string source;
  uint64_t sourceTime = 0;
  if (!LoadScriptSource(fileName, source, &sourceTime)) {
    LogPrintf("Couldn't open script file '%s'", fileName.c_str());
    return false;
  }
  MemoryReader reader(source.data(), int(source.size()));
  if (status < PROGRAM_PARSED) {
    LogPrintf("Parsing '%s'", fileName.c_str());
    GetCurrentScriptBlock().Clear();
    int words = 0;
    bool parsed = ParseDeclarations(reader, symbols, GetCurrentScriptBlock(), &words);
    // The next include of this script reads its new declarations.
    RemoveIncludedTable(GetFileTitle().c_str());
    variableWords = words;
    status = parsed ? PROGRAM_PARSED : PROGRAM_PARSE_FAILED;
    if (!parsed) return false;
  }
  LogPrintf("Compiling '%s'", fileName.c_str());
  CompiledCode compiled;
  bool ok = CompileProgram(reader, symbols, compiled);
  status = ok ? PROGRAM_COMPILED : PROGRAM_COMPILE_FAILED;
  // Copies of the exact size: the compiled lists keep their room for the next
  // compile.
  SetCode(compiled.code, compiled.stackSize);
  if (ok)
    SetLineTable(compiled.lineTable);
  else
    RemoveLineTable();
  FinishCompilation(ok, source, sourceTime);
  return ok;
}
