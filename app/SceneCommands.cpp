// Saving, closing and autosaving the scene; the current scene path.
#include "app/SceneCommands.h"

#include <string>

#include "app/EditorFiles.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/SceneCommands_local.h"
#include "app/UndoManager.h"
#include "core/FileSystem.h"
#include "core/FrameProfiler.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "platform/Dialogs.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/ScenePhaseScope.h"

namespace {

// The dialogs' type list: one label and its patterns, each ended by a NUL.
constexpr char kSceneFileFilter[] = "Kavel Scene\0*.txt;*.scene\0";

int g_autoSaveNumber = 0;

// The asked button of a choice box; the dialog interface answers when there
// is no platform.
int AskChoice(const char* caption, const char* text, const char* buttons) {
  if (GlobalPlatform) return GlobalPlatform->ShowChoiceDialog(caption, text, buttons);
  return platform::AskUser(caption, text, buttons);
}

// The file-name part of path has no '.'.
bool LacksExtension(const std::string& path) {
  size_t nameStart = path.find_last_of('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  return path.find('.', nameStart) == std::string::npos;
}

}  // namespace

namespace scene_commands {

bool PathFits(const char* operation, const std::string& path) {
  FileSystem* fileSystem = FileSystem::Get();
  bool fits = fileSystem ? fileSystem->ResolvedPathFits(path.c_str()) : path.size() < FixedString::kCapacity;
  if (!fits)
    LogPrintf("%s: refused '%s': the path is longer than %zu characters", operation, path.c_str(),
              FixedString::kCapacity - 1);
  return fits;
}

std::string AskForScenePath(bool open) {
  if (!GlobalPlatform) {
    LogPrintf("%s: no platform to show the file dialog", open ? "LoadScene" : "SaveScene");
    return "";
  }
  std::string folder = GetKindFolder("scene");
  BeginModalDialog();
  const char* answer = GlobalPlatform->FileDialog(kSceneFileFilter, open, folder.c_str());
  std::string chosen = answer ? answer : "";
  EndModalDialog();
  return chosen;
}

void RememberSceneFolder(const std::string& path) {
  FileSystem* fileSystem = FileSystem::Get();
  const char* relative = fileSystem ? fileSystem->StripBasePath(path.c_str()) : path.c_str();
  FixedString folder;
  FileSystem::ParentPath(folder, relative);
  SetKindFolder("scene", folder.text);
}

void DestroySceneRoot() {
  if (!SceneRoot) return;
  {
    ScenePhaseScope phase(SCENEPHASE_DESTROYING_ROOT);
    SceneRoot->Destroy();
  }
  SceneRoot = nullptr;
}

void ClearModifiedMark() {
  if (UndoManager* undo = GetUndoManager()) undo->SetModified(false);
}

bool SaveSceneExplained(const char* path, int saveFlags, std::string* cause) {
  auto fail = [cause](const char* why) {
    if (cause) *cause = why;
    return false;
  };
  std::string target = path ? path : "";
  if (target.empty()) {
    target = AskForScenePath(false);
    if (target.empty()) return fail("no file was chosen");
    if (LacksExtension(target)) target += ".scene";
    RememberSceneFolder(target);
  }
  if (!PathFits("SaveScene", target)) return fail("the path is too long");

  uint32 writerFlags = SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS;
  if (saveFlags & SCENE_SAVE_PLAIN_IDS) writerFlags |= SCENE_PLAIN_IDS;
  if (saveFlags & SCENE_SAVE_NEAREST_CLASS) writerFlags |= SCENE_NEAREST_CLASS;
  if (saveFlags & SCENE_SAVE_WITH_BRANCHES)
    writerFlags |= SCENE_INCLUDE_BRANCHES;
  else if (!SendEvent("savebranch", nullptr, true))
    return fail("a \"savebranch\" receiver cancelled it");

  if (!SceneRoot) {
    LogPrintf("SaveScene: no scene to save as '%s'", target.c_str());
    return fail("no scene is loaded");
  }
  if (!SaveSceneFile(target.c_str(), SceneRoot, 0, writerFlags)) return fail("the file could not be written");

  if (saveFlags & SCENE_SAVE_SET_CURRENT_PATH) SetCurrentScenePath(target.c_str());
  if (saveFlags & SCENE_SAVE_CLEAR_MODIFIED) ClearModifiedMark();
  UpdateWindowTitle();
  if (saveFlags & SCENE_SAVE_LOG) LogPrintf("Scene saved as '%s'", target.c_str());
  return true;
}

}  // namespace scene_commands

using namespace scene_commands;

bool SaveScene(const char* path, int saveFlags) { return SaveSceneExplained(path, saveFlags, nullptr); }

bool AskSaveScene(bool noQuestion) {
  UndoManager* undo = GetUndoManager();
  if (undo && !noQuestion && undo->IsModified() && !GamePlaying) {
    int answer = AskChoice("Save?", "Scene has changed! Do you want to save?", "Yes#No#Cancel");
    if (answer == 0) {
      std::string path = GetCurrentScenePath();
      if (!SaveScene(path.c_str(), SCENE_SAVE_COMMAND)) return false;
    } else if (answer != 1) {
      // Cancel, or the box closed without an answer.
      return false;
    }
  }
  DestroySceneRoot();
  ClearModifiedMark();
  IdRegistry::Reset();
  ProfilerFrameReport();
  return true;
}

void SaveCurrentScene() {
  std::string path = GetCurrentScenePath();
  if (!SaveScene(path.c_str(), SCENE_SAVE_COMMAND)) return;
  AddRecentFile(GetCurrentScenePath());
  RefreshEditorMenus();
}

void SaveSceneAs() {
  if (!SaveScene("", SCENE_SAVE_COMMAND)) return;
  AddRecentFile(GetCurrentScenePath());
  RefreshEditorMenus();
}

void AutoSave() {
  int32_t previousCursor = GlobalPlatform ? GlobalPlatform->SetCursorShape(PLATFORM_CURSOR_WAIT) : 0;
  std::string name = AutoSaveName(g_autoSaveNumber);
  std::string cause;
  if (SaveSceneExplained(name.c_str(), SCENE_SAVE_AUTOSAVE, &cause))
    LogPrintf("Scene auto-saved as '%s'", name.c_str());
  else
    LogPrintf("Scene auto-save as '%s' failed: %s", name.c_str(), cause.c_str());
  if (GlobalPlatform) GlobalPlatform->SetCursorShape(previousCursor);
  g_autoSaveNumber = (g_autoSaveNumber + 1) % kAutoSaveSlots;
}

void RecoverAutosave() {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return;
  std::string newest;
  uint64_t newestTime = 0;
  for (int number = 0; number < kAutoSaveSlots; ++number) {
    std::string name = AutoSaveName(number);
    uint64_t time = fileSystem->GetFileTime(name.c_str());
    // Only a strictly newer file replaces the choice; a missing one (time 0) never wins.
    if (time > newestTime) {
      newestTime = time;
      newest = name;
    }
  }
  if (!newest.empty()) LoadScene(newest.c_str(), SCENE_LOAD_RECOVER);
}

void ResetSceneCommands() {
  SetCurrentScenePath("");
  g_autoSaveNumber = 0;
}
