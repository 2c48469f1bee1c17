#include "core/GlobalState.h"

#include <vector>

#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/IdRegistry.h"
#include "core/Random.h"
#include "core/ScriptFunction.h"
#include "core/SettingsStores.h"
#include "core/StringPool.h"
#include "core/ValidityCheck.h"

namespace {

std::vector<void (*)()> g_resets;
bool g_coreRegistered = false;

void ResetCoreTables() {
  DeleteAllClasses();
  ClearGlobalFunctions();
  ClearScriptConstants();
  IdRegistry::Reset();
  ResetStringPool();
  SetValidityCheckHook(nullptr);
  ProfilerReset();
  ResetSettingsStores();
  // The generator starts over as at program start: a game played again in
  // one process draws the same numbers (friction directions, particles).
  SeedRandom(1);
}

}  // namespace

void AddGlobalStateReset(void (*reset)()) {
  if (reset) g_resets.push_back(reset);
}

void ResetGlobalState() {
  for (auto it = g_resets.rbegin(); it != g_resets.rend(); ++it) (*it)();
}

void RegisterCoreSubsystem() {
  if (g_coreRegistered) return;
  g_coreRegistered = true;
  AddGlobalStateReset(&ResetCoreTables);
}
