#include "core/GlobalState.h"

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValidityCheck.h"

void ResetGlobalState() {
  DeleteAllClasses();
  ClearGlobalFunctions();
  ClearScriptConstants();
  IdRegistry::Reset();
  ResetStringPool();
  SetValidityCheckHook(nullptr);
}
