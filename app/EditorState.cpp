/*
 * Keeps the editor's shell state in file-local globals (modal dialog depth, the 16-entry colour
 * table, the screenshot folder, the current scene path) and persists part of it through
 * EditorSettingsStore and ConfigurationStore. The recent-files list is a run of numbered keys that
 * each add shifts down one place. The colour table is read in once and written back compacted.
 * Folders per file kind pass through GetKindFolder and SetKindFolder, which an EditorKindFolders
 * object serves once InstallEditorKindFolders hands it to the KindFolders seam. Screenshots pair
 * the render device's back-buffer capture with NextScreenshotPath's numbering.
 */
#include "app/EditorState.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/Platform.h"
#include "app/UndoManager.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/Files.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderDevice.h"
#include "resources/TextureDevice.h"
#include "scene/KindFolders.h"

namespace {

// The ceiling GetRecentFilePlaces clamps "recent_files" to, which keeps every key between
// "recent_file1" and "recent_file9".
constexpr int kMaxRecentFiles = 9;
constexpr int kDefaultRecentFiles = 3;

// Raised and lowered only by BeginModalDialog and EndModalDialog; EndModalDialog keeps it from
// going below 0.
int g_modalDialogDepth = 0;
uint32_t g_editorColours[kEditorColourCount] = {};
FixedString g_screenshotFolder(".");
FixedString g_currentScenePath;

// For example, index 3 gives "color3".
std::string ColourKey(int index) { return "color" + std::to_string(index); }

// File-type lists by kind, in the two-part form of the file dialogs.
struct KindFilter {
  const char* kind;
  const char* filter;
};
// Each literal's own terminator ends the list after the last pattern's NUL.
constexpr KindFilter kKindFilters[] = {
    {"bmp", "Bitmaps\0*.bmp;*.dds;*.png;*.jpg\0"},
    {"mesh", "Models\0*.mesh;*.skin;*.pmesh;*.submesh;*.patch;*.obj\0"},
    {"wav", "Sounds\0*.wav;*.mp3;*.ogg\0"},
    {"ttf", "Fonts\0*.ttf\0"},
    {"script", "Scripts\0*.script\0"},
    {"anim", "Animations\0*.anim\0"},
    {"data", "DataBases\0*.data;*.txt\0"},
    {"branch", "Branches\0*.branch\0"},
    {"raw", "Flt\0*.flt;*.raw\0"},
    {"shape", "Shape\0*.shp\0"},
    {"fx", "Shader\0*.fx;*.vsh;*.psh\0"},
};

// Resolves through the file system when one exists, else copies the path unchanged.
FixedString Resolved(const char* path) {
  FixedString out;
  if (FileSystem* fileSystem = FileSystem::Get())
    fileSystem->ResolvePath(out, path);
  else
    out.Assign(path);
  return out;
}


// A null kind gives the bare key "_folder"; "bmp" gives "bmp_folder".
std::string KindFolderKey(const char* kind) { return std::string(kind ? kind : "") + "_folder"; }

class EditorKindFolders : public KindFolders {
 public:
  // Answers "" when there is no store or no key, and the stored text unresolved when no file
  // system exists yet.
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

int GetRecentFilePlaces() {
  Settings* settings = EditorSettingsStore;
  if (!settings || !settings->HasKey("recent_files")) return kDefaultRecentFiles;
  int places = settings->GetInt("recent_files");
  // Only a value above the ceiling is written back; zero or negative counts pass through, and
  // AddRecentFile then stores nothing.
  if (places > kMaxRecentFiles) {
    places = kMaxRecentFiles;
    settings->SetInt("recent_files", kMaxRecentFiles);
  }
  return places;
}

std::string RecentFileKey(int place) { return "recent_file" + std::to_string(place); }

void AddRecentFile(const char* path) {
  Settings* settings = EditorSettingsStore;
  if (!settings || !path) return;
  // The path may be a value of the list itself, which the moves below replace.
  const std::string added = path;
  int places = GetRecentFilePlaces();
  // A list of no places keeps nothing, not even the newest path.
  if (places < 1) return;
  // Finds the first place that is empty or already holds the path, stopping before the last place.
  // With places 3 and list [A,B,C], adding B stops at 2; adding a new D runs to 3.
  int found = 1;
  while (found < places) {
    std::string key = RecentFileKey(found);
    if (!settings->HasKey(key.c_str()) || added == settings->GetString(key.c_str())) break;
    ++found;
  }
  // Shifts the places above found down by one, from the bottom up so that no value is overwritten
  // before it is copied. [A,B,C] plus D becomes [A,A,B] here, then [D,A,B] below, and C drops out.
  // Plus B gives [B,A,C].
  for (int place = found - 1; place >= 1; --place) {
    std::string value = settings->GetString(RecentFileKey(place).c_str());
    settings->SetString(RecentFileKey(place + 1).c_str(), value.c_str());
  }
  settings->SetString(RecentFileKey(1).c_str(), added.c_str());
}

const char* GetCurrentScenePath() { return g_currentScenePath.text; }

void SetCurrentScenePath(const char* path) { g_currentScenePath.Assign(path); }

// Example: path "levels/a.scene" with unsaved undo steps gives "Kavel (levels/a.scene)*".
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

void LoadEditorColours() {
  Settings* settings = EditorSettingsStore;
  int loaded = 0;
  // When there is no settings store the loop body never runs, and the second loop zeroes the whole
  // table.
  for (int i = 0; settings && i < kEditorColourCount; ++i) {
    std::string key = ColourKey(i);
    if (!settings->HasKey(key.c_str())) continue;
    unsigned colour = 0;
    // Text that does not parse as hex leaves colour at 0.
    std::sscanf(settings->GetString(key.c_str()), "%X", &colour);
    // Loaded values are packed to the front: stored "color0" and "color5" with nothing in between
    // land at indices 0 and 1.
    g_editorColours[loaded++] = colour;
  }
  for (int i = loaded; i < kEditorColourCount; ++i) g_editorColours[i] = 0;
}

void SaveEditorColours() {
  Settings* settings = EditorSettingsStore;
  if (!settings) return;
  int written = 0;
  // Zero entries are skipped and the rest are numbered without gaps. Non-zero entries at 2 and 7
  // are written as "color0" and "color1".
  for (uint32_t colour : g_editorColours) {
    if (!colour) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(colour));
    settings->SetString(ColourKey(written++).c_str(), text);
  }
  // Keys of a longer earlier list would load back as colours cleared since.
  for (int i = written; i < kEditorColourCount; ++i) settings->Remove(ColourKey(i).c_str());
}

uint32_t GetEditorColour(int index) {
  return index >= 0 && index < kEditorColourCount ? g_editorColours[index] : 0;
}

void SetEditorColour(int index, uint32_t colour) {
  if (index >= 0 && index < kEditorColourCount) g_editorColours[index] = colour;
}

FixedString GetKindBaseFolder(const char* kind) {
  std::string key = std::string(kind ? kind : "") + "_base_folder";
  if (ConfigurationStore && ConfigurationStore->HasKey(key.c_str()))
    return Resolved(ConfigurationStore->GetString(key.c_str()));
  // Falls back to the kind's remembered folder, which may be "" when none is stored.
  return FixedString(GetKindFolder(kind).c_str());
}

const char* GetFileTypeFilter(const char* kind) {
  if (!kind) return nullptr;
  for (const KindFilter& entry : kKindFilters)
    if (strcasecmp(entry.kind, kind) == 0) return entry.filter;
  return nullptr;
}

FixedString ChooseResourceFile(const char* kind, bool open) {
  FixedString none;
  if (!GlobalPlatform) return none;
  // The dialog starts in the kind's last folder, resolved to a full path; a null filter comes from
  // an unknown kind.
  FixedString start = Resolved(GetKindFolder(kind).c_str());
  const char* answer = GlobalPlatform->FileDialog(GetFileTypeFilter(kind), open, start.text);
  if (!answer || !*answer) return none;
  std::string chosen = answer;
  FileSystem* fileSystem = FileSystem::Get();
  // Only Yes keeps a file outside the base path; No and Cancel both return the empty result.
  if (fileSystem && !fileSystem->IsUnderBasePath(chosen.c_str()) &&
      ShowMessageBox("File is not in resource path. Continue anyway?", "Warning!", platform::MESSAGEBOX_YESNOCANCEL) !=
          platform::ANSWER_YES)
    return none;
  // Only the last path component is checked for a '.', so a dot in a folder name does not count.
  // "models/tree" with kind "mesh" becomes "models/tree.mesh".
  size_t nameStart = chosen.find_last_of('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  if (chosen.find('.', nameStart) == std::string::npos && kind) chosen += std::string(".") + kind;
  FixedString result(fileSystem ? fileSystem->StripBasePath(chosen.c_str()) : chosen.c_str());
  std::string stored = result.text;
  size_t slash = stored.find_last_of('/');
  // Remembers the folder part of the stripped path, for example "models" for "models/tree.mesh",
  // or "" for a bare name. This is where the next dialog of the kind starts.
  SetKindFolder(kind, slash == std::string::npos ? "" : stored.substr(0, slash).c_str());
  return result;
}

void SetScreenshotFolder(const char* folder) { g_screenshotFolder.Assign(folder ? folder : ""); }

FixedString NextScreenshotPath(const char* extension) {
  char folder[FixedString::kCapacity + 16];
  std::snprintf(folder, sizeof folder, "%s/Screenshots", g_screenshotFolder.text);
  // The folder as given, not through the file system; an existing one is fine.
  platform::MakeDirectory(folder);
  FileSystem* fileSystem = FileSystem::Get();
  FixedString path;
  // Numbers start at 1 and are padded to four digits (screenshot0001.bmp). Without a file system
  // the first candidate is returned unchecked.
  for (int number = 1;; ++number) {
    char name[FixedString::kCapacity + 64];
    std::snprintf(name, sizeof name, "%s/Screenshots/screenshot%04d.%s", g_screenshotFolder.text, number,
                  extension ? extension : "");
    path.Assign(name);
    if (!fileSystem || !fileSystem->Exists(path.text)) return path;
  }
}

void TakeScreenshot(const char* extension) {
  // The previous cursor is restored at the end on both the success and the failure path.
  int32_t previousCursor = GlobalPlatform ? GlobalPlatform->SetCursorShape(PLATFORM_CURSOR_WAIT) : 0;
  RenderDevice* device = GetRenderDevice();
  DeviceTexture* texture = device ? device->CaptureBackBuffer() : nullptr;
  if (!texture) {
    LogPrintf("Screenshort failed - could not retrieve back-buffer.");
  } else {
    // The capture is cut to the window's client size when a platform exists, so only the visible
    // area is saved.
    int2 size = GlobalPlatform ? GlobalPlatform->GetClientSize() : texture->GetSize();
    texture->SetSize(size.x, size.y);
    FixedString path = NextScreenshotPath(extension);
    if (!GetTextureDevice().SaveTextureToFile(path.text, texture, 0, 0, size.x, size.y))
      LogPrintf("Screenshot failed during save.");
    else
      LogPrintf("Screenshot saved as %s", path.text);
    // The captured texture belongs to this function and is freed after saving, whether or not the
    // save worked.
    delete texture;
  }
  if (GlobalPlatform) GlobalPlatform->SetCursorShape(previousCursor);
}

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
  // A function-local static: every call hands the same object to SetKindFolders, and it lives
  // until the program exits.
  static EditorKindFolders store;
  SetKindFolders(&store);
}
