#include "core/GlobalState.h"

#include <vector>

#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValidityCheck.h"

namespace {

// A function-local static, so that static initializers may add to it in any order.
std::vector<void (*)()>& AddedResets() {
  static std::vector<void (*)()> resets;
  return resets;
}

}  // namespace

void AddGlobalStateReset(void (*reset)()) {
  if (reset) AddedResets().push_back(reset);
}

void ResetGlobalState() {
  const auto& added = AddedResets();
  for (auto it = added.rbegin(); it != added.rend(); ++it) (*it)();
  DeleteAllClasses();
  ClearGlobalFunctions();
  ClearScriptConstants();
  IdRegistry::Reset();
  ResetStringPool();
  SetValidityCheckHook(nullptr);
  ProfilerReset();
}
