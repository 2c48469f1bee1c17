#include "app/EditorState.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/Platform.h"
#include "app/SceneCommands.h"
#include "app/UndoManager.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/KindFolders.h"

namespace {

constexpr int kMaxRecentFiles = 9;
constexpr int kDefaultRecentFiles = 3;

int g_modalDialogDepth = 0;

// "recent_file" followed by the digit of the place (1..9).
std::string RecentFileKey(int place) { return "recent_file" + std::to_string(place); }

std::string KindFolderKey(const char* kind) { return std::string(kind ? kind : "") + "_folder"; }

class EditorKindFolders : public KindFolders {
 public:
  std::string GetKindFolder(const char* kind) override {
    Settings* settings = EditorSettingsStore;
    std::string key = KindFolderKey(kind);
    if (!settings || !settings->HasKey(key.c_str())) return "";
    FileSystem* fileSystem = FileSystem::Get();
    if (!fileSystem) return settings->GetString(key.c_str());
    FixedString resolved;
    fileSystem->ResolvePath(resolved, settings->GetString(key.c_str()));
    return resolved.text;
  }

  void SetKindFolder(const char* kind, const char* folder) override {
    if (Settings* settings = EditorSettingsStore) settings->SetString(KindFolderKey(kind).c_str(), folder);
  }
};

}  // namespace

void AddRecentFile(const char* path) {
  Settings* settings = EditorSettingsStore;
  if (!settings || !path) return;
  // The path may be a value of the list itself, which the moves below replace.
  const std::string added = path;
  int places = kDefaultRecentFiles;
  if (settings->HasKey("recent_files")) {
    places = settings->GetInt("recent_files");
    if (places > kMaxRecentFiles) {
      places = kMaxRecentFiles;
      settings->SetInt("recent_files", kMaxRecentFiles);
    }
  }
  int found = 1;
  while (found < places) {
    std::string key = RecentFileKey(found);
    if (!settings->HasKey(key.c_str()) || added == settings->GetString(key.c_str())) break;
    ++found;
  }
  for (int place = found - 1; place >= 1; --place) {
    std::string value = settings->GetString(RecentFileKey(place).c_str());
    settings->SetString(RecentFileKey(place + 1).c_str(), value.c_str());
  }
  settings->SetString(RecentFileKey(1).c_str(), added.c_str());
}

void UpdateWindowTitle() {
  if (!GlobalPlatform) return;
  std::string title = kGameTitle;
  const char* scenePath = GetCurrentScenePath();
  if (scenePath && *scenePath) {
    title += " (";
    title += scenePath;
    title += ')';
  }
  if (UndoManager* undo = GetUndoManager(); undo && undo->IsModified()) title += '*';
  GlobalPlatform->SetWindowTitle(title.c_str());
}

// The numbered screenshots (the back buffer the render device captures, saved
// into the "Screenshots" folder) belong to the editor, which is not built yet:
// nothing is saved. F11 asks for one only in the editor, never in the player.
void TakeScreenshot(const char*) {}

void BeginModalDialog() { ++g_modalDialogDepth; }

void EndModalDialog() {
  if (g_modalDialogDepth <= 0) {
    LogPrintf("EndModalDialog: no modal dialog is open");
    return;
  }
  --g_modalDialogDepth;
}

int GetModalDialogDepth() { return g_modalDialogDepth; }

void InstallEditorKindFolders() {
  static EditorKindFolders store;
  SetKindFolders(&store);
}
