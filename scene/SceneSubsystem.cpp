#include "scene/SceneSubsystem.h"

#include "core/GlobalState.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace {

bool g_registered = false;

}  // namespace

void RegisterSceneSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterResourcesSubsystem();  // registers the foundation first
  AddGlobalStateReset(&ResetSceneGlobals);
  AddGlobalStateReset(&Node::ResetStamps);
  AddGlobalStateReset(&ResetRenderServices);
  AddGlobalStateReset(&ResetSceneLoadState);
  AddGlobalStateReset(&ResetNamedEvents);
  InstallNamedEventHooks();
}
