#include "script/ScriptSubsystem.h"

#include "core/GlobalState.h"
#include "scene/SceneSubsystem.h"
#include "script/ScriptFunctionLibrary.h"
#include "script/ScriptTypeSystem.h"

namespace {

bool g_registered = false;

}  // namespace

void RegisterScriptSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterSceneSubsystem();
  AddGlobalStateReset(&ResetScriptTypeSystem);
  AddGlobalStateReset(&ResetScriptFunctionLibrary);
}
