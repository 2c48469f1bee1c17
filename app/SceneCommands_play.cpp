// Starting and stopping play, and holding the loaded resources while the
// scene is replaced.
#include <string>

#include "app/EditorFiles.h"
#include "app/EditorMenus.h"
#include "app/SceneCommands.h"
#include "app/SceneCommands_local.h"
#include "core/FileSystem.h"
#include "core/FrameProfiler.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/VersionControl.h"

using namespace scene_commands;

namespace {

void HoldResource(ResourceRef* resource, void* context) {
  resource->AddRef();
  resource->SetId(0);
  static_cast<HeldResources*>(context)->push_back(resource);
}

// A standalone play runs on a fresh copy of the scene read back from its
// file, as the player would load it; the resources stay loaded meanwhile.
// False when the user cancelled closing the scene.
bool ReplaceWithStandaloneScene() {
  HeldResources held;
  HoldAllResources(held);
  if (!AskSaveScene(false)) {
    ReleaseHeldResources(held);
    return false;
  }
  SceneRoot = LoadSceneFile(kStandaloneSceneName, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
  if (!SceneRoot) LogPrintf("PlayGame: '%s' could not be loaded; the game plays without a scene", kStandaloneSceneName);
  SendEvent("loaded", nullptr, true);
  ReleaseHeldResources(held);
  return true;
}

}  // namespace

void HoldAllResources(HeldResources& held) { ForEachResource(&HoldResource, &held); }

void ReleaseHeldResources(HeldResources& held) {
  for (ResourceRef* resource : held) resource->Release();
  held.clear();
}

void PlayGame(bool standalone) {
  if (GamePlaying || !SceneRoot) {
    RefreshEditorMenus();
    return;
  }
  // The platform offers no way to take the focus; the window has it while
  // its menu or toolbar is used.
  AutoSave();
  SaveScene(kPlaySceneName, SCENE_SAVE_PLAY);
  // Reading back a file that was not written would play whatever an earlier
  // run left there; the scene then plays as it stands.
  bool reloads = standalone && SaveScene(kStandaloneSceneName, SCENE_SAVE_STANDALONE);
  if (standalone && !reloads)
    LogPrintf("PlayGame: '%s' could not be written; the scene plays as it stands", kStandaloneSceneName);
  ReloadResources();
  if (SendEvent("play", nullptr, true)) {
    if (reloads && !ReplaceWithStandaloneScene()) return;
    LogPrintf("Play...");
    GamePlaying = true;
    GamePaused = false;
    SendEvent("start", nullptr, true);
  }
  if (VersionControl* plugIn = GetVersionControl()) plugIn->Notify();
  RefreshEditorMenus();
}

void StopGame() {
  if (!GamePlaying) return;
  LogPrintf("Stop...");
  HeldResources held;
  HoldAllResources(held);
  if (SceneRoot) {
    DestroySceneRoot();
    ClearModifiedMark();
  }
  IdRegistry::Reset();
  ProfilerFrameReport();
  GamePlaying = false;
  GamePaused = false;
  ReleaseHeldResources(held);
  // Every way to stop (toolbar, menu, the game switching its root off) leaves
  // the menus and the toolbar showing the editor with no scene.
  RefreshEditorMenus();
}
