// ScriptProgram::Link: the external references of a program (variables and
// functions of the scripts it includes) get their addresses from the programs
// of those scripts in the program map.
#include "script/ScriptProgram.h"

bool ScriptProgram::Link(bool force) {
  if (code.empty()) return false;
  bool changed = false;
  bool allResolved = true;
  for (int i = 0; i < symbols.GetExternRefCount(); ++i) {
    const ScriptExternRef& reference = symbols.GetExternRef(i);
    // The cache check and the compiler keep references inside the code; a
    // reference elsewhere is never written.
    if (reference.codeIndex < 0 || reference.codeIndex >= GetCodeSize()) {
      allResolved = false;
      continue;
    }
    int32& word = code[size_t(reference.codeIndex)];
    if (!force && word != -1) continue;
    bool resolved = false;
    for (int j = 0; j < symbols.GetIncludedCount() && !resolved; ++j) {
      const ScriptProgram* included = FindScriptProgram(symbols.GetIncludedName(j).c_str());
      if (!included) continue;
      int index = included->GetSymbols().FindSymbol(reference.name.c_str());
      if (index < 0) continue;
      int32 address = included->GetSymbols().GetSymbol(index).address;
      if (word != address) {
        word = address;
        changed = true;
      }
      resolved = true;
    }
    if (!resolved) allResolved = false;
  }
  if (status == PROGRAM_COMPILED && allResolved) status = PROGRAM_LINKED;
  if (changed) DropExecForm();
  return changed;
}
