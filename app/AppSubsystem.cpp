#include "app/AppSubsystem.h"

#include "app/EditorMenus.h"
#include "app/LoadingScreen.h"
#include "app/MainLoop.h"
#include "app/SceneCommands.h"
#include "collision/CollisionSubsystem.h"
#include "core/GlobalState.h"
#include "devicenodes/SoundNodesSubsystem.h"
#include "physics/PhysicsSubsystem.h"
#include "render/RenderSubsystem.h"
#include "script/ScriptSubsystem.h"

namespace {

bool g_registered = false;

void ResetEditorMenus() {
  ClearMenuItems();
  UnloadMainMenu();
}

}  // namespace

void RegisterAppSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterRenderSubsystem();
  RegisterCollisionSubsystem();
  RegisterPhysicsSubsystem();
  RegisterSoundNodesSubsystem();
  RegisterScriptSubsystem();
  AddGlobalStateReset(&ResetMainLoop);
  AddGlobalStateReset(&ResetSceneCommands);
  AddGlobalStateReset(&ResetLoadingScreen);
  AddGlobalStateReset(&ResetEditorMenus);
}
