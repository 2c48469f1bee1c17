#include "script/ScriptTypeSystem.h"

#include "core/ScriptFunction.h"
#include "core/TextHelpers.h"
#include "script/DeclarationBlock.h"
#include "script/IncludedTables.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptProgram.h"
#include "script/ScriptSearchPath.h"
#include "script/ScriptType.h"

namespace {

CompileErrorCallback g_compileErrorCallback = nullptr;
uint32 g_globalChecksum = 0;

}  // namespace

void InitScriptTypeSystem(CompileErrorCallback callback) {
  g_compileErrorCallback = callback;
  InitKeywords();
  RegisterValueTypeNames();
  g_globalChecksum = ComputeGlobalDeclarationChecksum();
}

CompileErrorCallback GetCompileErrorCallback() { return g_compileErrorCallback; }

uint32 GetGlobalDeclarationChecksum() { return g_globalChecksum; }

uint32 ComputeGlobalDeclarationChecksum() {
  uint32 sum = 0;
  for (int i = 0; i < GetNumClassDeclarations(); ++i)
    if (DeclarationBlock* block = GetClassDeclaration(i)) sum += RotateLeft(block->Checksum(), i);
  for (int id = 0; id < GetScriptTypeCount(); ++id) {
    // GetScriptType stands entity in for class ids only; every id here is below them.
    if (ScriptType* type = GetScriptType(id)) sum += RotateLeft(type->Checksum(), id);
  }
  int k = 0;
  ForEachScriptConstantInNameOrder([&](const std::string& name, int32 value) {
    sum += RotateLeft(StringChecksum(name.c_str()) * (uint32(value) + 1u), k++);
  });
  return sum + GetGlobalsBlock().Checksum();
}

void ResetScriptTypeSystem() {
  ClearScriptTypes();
  ClearDeclarationBlocks();
  ClearScriptKeywords();
  ClearScriptSearchPath();
  ClearIncludedTables();
  ClearInternedScriptTexts();
  g_compileErrorCallback = nullptr;
  g_globalChecksum = 0;
}
