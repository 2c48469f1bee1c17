#include "scene/SceneSubsystem.h"

#include "core/GlobalState.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/DeferredDeletion.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/NamedEvents.h"
#include "scene/PopupMenuRegistry.h"
#include "scene/Node.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/ShellServices.h"
#include "scene/VersionControl.h"

namespace {

bool g_registered = false;

}  // namespace

void RegisterSceneSubsystem() {
  if (g_registered) return;
  g_registered = true;
  // Nodes hold resources, so the resources (and the foundation below them)
  // register first.
  RegisterResourcesSubsystem();
  AddGlobalStateReset(&ResetSceneGlobals);
  AddGlobalStateReset(&Node::ResetStamps);
  AddGlobalStateReset(&ResetRenderServices);
  AddGlobalStateReset(&ResetShellServices);
  AddGlobalStateReset(&ResetSceneLoadState);
  AddGlobalStateReset(&ResetNamedEvents);
  AddGlobalStateReset(&ResetVersionControl);
  AddGlobalStateReset(&ClearPopupMenuEntries);
  AddGlobalStateReset(&ClearEditorCommandHandlers);
  AddGlobalStateReset(&ResetDeferredDeletion);
  InstallNamedEventHooks();
}
