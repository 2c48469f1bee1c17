#include "scene/SceneSubsystem.h"

#include "core/GlobalState.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/VersionControl.h"

namespace {

bool g_registered = false;

}  // namespace

void RegisterSceneSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterCoreSubsystem();
  AddGlobalStateReset(&ResetSceneGlobals);
  AddGlobalStateReset(&Node::ResetStamps);
  AddGlobalStateReset(&ResetRenderServices);
  AddGlobalStateReset(&ResetSceneLoadState);
  AddGlobalStateReset(&ResetNamedEvents);
  AddGlobalStateReset(&ResetVersionControl);
  InstallNamedEventHooks();
}
