// Loading a scene: the game folder's configuration and atlases, then the
// scene file as the new root.
#include <strings.h>

#include <cstring>
#include <string>

#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/LoadingScreen.h"
#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "app/SceneCommands_local.h"
#include "app/UndoManager.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "resources/TextureAtlas.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/VersionControl.h"

using namespace scene_commands;

namespace {

constexpr const char* kGameConfigName = "game_cfg.txt";
constexpr const char* kAtlasListName = "atlases.txt";

const char* StripBase(const char* path) {
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem ? fileSystem->StripBasePath(path) : path;
}

// Copies the game folder's configuration over the configuration store's keys
// and records the folder as "base_dir". "standalone" keeps start-up's value: a
// game folder must not turn the player into the editor.
void MergeGameConfig(const std::string& folder, const std::string& configPath) {
  Settings* config = ConfigurationStore;
  if (!config) return;
  Settings gameConfig;
  if (!gameConfig.Load(configPath.c_str())) LogPrintf("LoadScene: cannot read '%s'", configPath.c_str());
  for (int i = 0; i < gameConfig.GetCount(); ++i) {
    const char* key = gameConfig.GetKeyByIndex(i);
    if (strcasecmp(key, "standalone") == 0) continue;
    config->SetString(key, gameConfig.GetString(key));
  }
  config->SetString("base_dir", folder.c_str());
}

// The game folder's configuration and atlases, unless its configuration is
// the configuration store's own file.
void ApplyGameFolder(const char* scenePath) {
  std::string folder = FindGameFolder(scenePath);
  if (folder.empty()) return;
  std::string configPath = folder + kGameConfigName;
  Settings* config = ConfigurationStore;
  if (config && strcasecmp(StripBase(config->GetFileName()), StripBase(configPath.c_str())) == 0) return;
  MergeGameConfig(folder, configPath);
  std::string atlasList = folder + kAtlasListName;
  FileSystem* fileSystem = FileSystem::Get();
  if (fileSystem && PathFits("LoadScene", atlasList) && fileSystem->Exists(atlasList.c_str()))
    LoadTextureAtlases(atlasList.c_str());
}

}  // namespace

std::string FindGameFolder(const char* scenePath) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem || !scenePath) return "";
  FixedString folder;
  FileSystem::ParentPath(folder, fileSystem->StripBasePath(scenePath));
  while (folder.length > 0) {
    std::string candidate = std::string(folder.text) + kGameConfigName;
    // A candidate that cannot be named whole is skipped, not cut.
    if (PathFits("FindGameFolder", candidate) && fileSystem->Exists(candidate.c_str())) return folder.text;
    FixedString parent;
    FileSystem::ParentPath(parent, folder.text);
    folder = parent;
  }
  return "";
}

bool LoadScene(const char* path, int loadFlags) {
  std::string scenePath = path ? path : "";
  if (scenePath.empty()) {
    scenePath = AskForScenePath(true);
    if (scenePath.empty()) return false;
    RememberSceneFolder(scenePath);
  }
  if (!PathFits("LoadScene", scenePath)) return false;
  if (!AskSaveScene(false)) return false;

  ApplyGameFolder(scenePath.c_str());
  if (VersionControl* plugIn = GetVersionControl()) plugIn->RefreshStatus(".");

  uint32 loaderFlags = SCENE_KEEP_UNMAPPED_IDS;
  if (loadFlags & SCENE_LOAD_PLAIN_IDS) loaderFlags |= SCENE_PLAIN_IDS;
  if (loadFlags & SCENE_LOAD_NEAREST_CLASS) loaderFlags |= SCENE_NEAREST_CLASS;

  // The scene's nodes may ask for the current path while they load.
  std::string previousPath = GetCurrentScenePath();
  if (loadFlags & SCENE_LOAD_SET_CURRENT_PATH) SetCurrentScenePath(scenePath.c_str());
  SceneRoot = LoadSceneFile(scenePath.c_str(), 0, loaderFlags, nullptr, nullptr, &LoadingScreenProgress);
  if (!SceneRoot) {
    SetCurrentScenePath(previousPath.c_str());
    FileSystem* fileSystem = FileSystem::Get();
    bool exists = fileSystem && fileSystem->Exists(scenePath.c_str());
    LogPrintf("Scene '%s' could not be loaded: %s", scenePath.c_str(),
              exists ? "no scene could be read from the file" : "the file does not exist");
  } else {
    SendEvent("loaded", nullptr, true);
    // A loaded (or new) scene starts a fresh history.
    if (UndoManager* undo = GetUndoManager()) undo->Reset();
    ReportMissingReferences();
    if (loadFlags & SCENE_LOAD_SET_CURRENT_PATH) AddRecentFile(scenePath.c_str());
    if (loadFlags & SCENE_LOAD_LOG) LogPrintf("Scene '%s' loaded", scenePath.c_str());
  }

  UpdateWindowTitle();
  RefreshEditorMenus();
  if (VersionControl* plugIn = GetVersionControl()) plugIn->Notify();
  if (GlobalPlatform) GlobalPlatform->FlashWindow();
  // Callers take true as "the command ran", also when the file failed to load.
  return true;
}

void OpenSceneDialog() { LoadScene("", SCENE_LOAD_COMMAND); }
