/*
 * Routes the main window's events and command ids to editor actions. MenuCommand handles close
 * requests, repaints, Ctrl+H and commands. RunFrameCommand tries the menu-item registry first,
 * then the editor command handlers, then this file's table of file, play, undo, lightmap,
 * version-control and window-size commands. It also places the main view in the window and turns
 * an image file dropped on the view into a selected sprite node.
 */
#include "app/FrameCommands.h"

#include <cmath>
#include <string>

#include "app/DeployDialog.h"
#include "app/EditorFiles.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/PlayerMenu.h"
#include "app/SceneCommands.h"
#include "app/SceneCommands_local.h"
#include "app/UndoManager.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "editor/LightMapAtlas.h"
#include "editor/PropertyViewModel.h"
#include "editor/SceneTreeModel.h"
#include "editor/SubtreeCommands.h"
#include "platform/ScanCodes.h"
#include "platform/WindowEvent.h"
#include "platform/WindowSystem.h"
#include "render/device/RenderDevice.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/RayQuery.h"
#include "scene/SceneFile.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"
#include "scene/SpriteFromImageFile.h"
#include "scene/VersionControl.h"

namespace {

// The H key's scan code: Ctrl+H switches the fullscreen view.
constexpr uint8_t kScanCodeH = 0x23;

// "Play..." writes the scene as it stands with these writer flags before the
// open dialog, so that the scene can be played as a file of its own.
constexpr uint32 kPlayFileWriterFlags = 0xC03;
constexpr int kPlayFileIdSystem = 0;

// The window sizes of the "Set window size" menu.
struct WindowSizeItem {
  // The command id RunTableCommand matches against before any other command.
  int id;
  int width, height;
};
constexpr WindowSizeItem kWindowSizes[] = {
    {FRAME_CMD_SIZE_1280, 1280, 720},
    {FRAME_CMD_SIZE_1024, 1024, 600},
    {FRAME_CMD_SIZE_640, 640, 380},
};

// False when there is no configuration store.
bool ConfigBool(const char* key) { return ConfigurationStore && ConfigurationStore->GetBool(key); }

// A refused save prompt sets answer to 1 and leaves the window geometry unsaved; otherwise answer
// stays 0 and the close goes ahead.
void CloseRequested(int& answer) {
  if (!AskSaveScene(ConfigBool("standalone"))) {
    answer = 1;  // the window stays open
    return;
  }
  if (EditorSettingsStore && GlobalPlatform) {
    int2 position = GlobalPlatform->GetWindowPosition();
    int2 size = GlobalPlatform->GetWindowSize();
    EditorSettingsStore->SetInt2("editor_windowpos", position.x, position.y);
    EditorSettingsStore->SetInt2("editor_windowsize", size.x, size.y);
  }
}

// Presents the last rendered frame again over the client area after the window is exposed, without
// rendering anything new.
void ShowLastFrame() {
  RenderDevice* device = GetRenderDevice();
  if (!device || !GlobalPlatform) return;
  int2 position = GlobalPlatform->GetClientPosition();
  int2 size = GlobalPlatform->GetClientSize();
  device->SetPresentRect(position.x, position.y, size.x, size.y);
  device->Present();
}

// "Play..." and "Play standalone...": the scene as it stands is kept in
// "standalone.scene", then the chosen file is loaded and started.
void PlayFile(int loadFlags) {
  // Ignored while a game plays. The current scene is written first because the load below replaces
  // it, and the empty path makes LoadScene ask for the file.
  if (GamePlaying) return;
  if (SceneRoot) SaveSceneFile(kStandaloneSceneName, SceneRoot, kPlayFileIdSystem, kPlayFileWriterFlags);
  // When the load fails or is cancelled, play does not start and no "start" event is sent.
  if (!LoadScene("", loadFlags)) return;
  GamePlaying = true;
  GamePaused = false;
  RefreshEditorMenus();
  SendEvent("start", nullptr, true);
}

void NewScene() {
  GamePlaying = false;
  LoadScene("empty.scene", SCENE_LOAD_NEW_SCENE);
  // Clearing the path drops it from the title that RefreshEditorMenus updates.
  SetCurrentScenePath("");
  RefreshEditorMenus();
}

void Exit() {
  if (!AskSaveScene(false)) return;
  // Quit is posted only after the save prompt is accepted.
  if (platform::WindowSystem* windowSystem = platform::GetWindowSystem()) windowSystem->PostQuit();
}

void LoadRecentFile(int commandId) {
  if (!EditorSettingsStore) return;
  // Maps the command to a list place: FRAME_CMD_RECENT_FIRST gives place 1, and FIRST + 2 gives
  // "recent_file3".
  std::string key = RecentFileKey(commandId - (FRAME_CMD_RECENT_FIRST - 1));
  // A place the list no longer fills names no file: loading an empty path
  // would open the file dialog instead.
  if (!EditorSettingsStore->HasKey(key.c_str())) return;
  std::string path = EditorSettingsStore->GetString(key.c_str());
  if (path.empty()) return;
  LoadScene(path.c_str(), SCENE_LOAD_COMMAND);
}

void RefreshVersionControlBindings(VersionControl& versionControl) {
  // The status is refreshed before the event, so handlers of "refresh_vc_bindings" see the new
  // state.
  versionControl.RefreshStatus(".");
  SendEvent("refresh_vc_bindings", nullptr, true);
  versionControl.Notify();
}

std::string FolderOfResource(const char* path) {
  FileSystem* fileSystem = FileSystem::Get();
  // The folder is taken from the path relative to the resource base when a file system exists.
  const char* relative = fileSystem ? fileSystem->StripBasePath(path) : path;
  FixedString folder;
  FileSystem::ParentPath(folder, relative);
  return folder.text;
}

void AssembleLightMaps() {
  if (!GlobalPlatform) return;
  std::string folder = GetKindFolder("lightmaps");
  BeginModalDialog();
  // A save dialog: false asks for a target, as the open flag of ChooseResourceFile does. The modal
  // bracket encloses only the dialog itself.
  const char* answer = GlobalPlatform->FileDialog("Kavel lightmaps\0*.bmp;*.jpg\0", false, folder.c_str());
  std::string name = answer ? answer : "";
  EndModalDialog();
  if (name.empty()) return;
  // Any '.' in the whole answer counts, folders included; a name with none gets ".bmp".
  if (name.find('.') == std::string::npos) name += ".bmp";
  SetKindFolder("lightmaps", FolderOfResource(name.c_str()).c_str());
  AssembleLightMapAtlasesCommand(name.c_str(), "lightmap");
}

void ChangeResourcePath() {
  if (!GlobalPlatform) return;
  std::string current = EditorSettingsStore ? EditorSettingsStore->GetString("resource_path") : "";
  const char* answer = GlobalPlatform->BrowseForFolder("Choose new resource path...", current.c_str());
  std::string folder = answer ? answer : "";
  // A cancelled or empty choice leaves both the file system and the stored setting unchanged.
  if (folder.empty()) return;
  // Stored with its closing backslash, as it always was; the file system
  // reads backslashes as separators.
  folder += '\\';
  if (FileSystem* fileSystem = FileSystem::Get()) fileSystem->SetBasePath(folder.c_str());
  if (EditorSettingsStore) EditorSettingsStore->SetString("resource_path", folder.c_str());
}

// Window sizes are tested first, then the recent-file range, then the switch. False marks an id no
// one knows.
bool RunTableCommand(int id) {
  for (const WindowSizeItem& size : kWindowSizes) {
    if (size.id != id) continue;
    if (GlobalPlatform) GlobalPlatform->SetWindowSize(size.width, size.height);
    return true;
  }
  if (id >= FRAME_CMD_RECENT_FIRST && id <= FRAME_CMD_RECENT_LAST) {
    LoadRecentFile(id);
    return true;
  }
  switch (id) {
    case FRAME_CMD_NEW: NewScene(); return true;
    case FRAME_CMD_LOAD: OpenSceneDialog(); return true;
    case FRAME_CMD_PLAY_FILE: PlayFile(SCENE_LOAD_COMMAND); return true;
    case FRAME_CMD_PLAY_FILE_STANDALONE: PlayFile(SCENE_LOAD_AUTORUN); return true;
    case FRAME_CMD_SAVE: SaveCurrentScene(); return true;
    case FRAME_CMD_SAVE_AS: SaveSceneAs(); return true;
    case FRAME_CMD_DEPLOY: ShowDeployDialog(); return true;
    case FRAME_CMD_RECOVER_AUTOSAVE: RecoverAutosave(); return true;
    case FRAME_CMD_EXIT: Exit(); return true;
    case FRAME_CMD_UNDO:
      // The trees and property views are refreshed even when no undo manager exists.
      if (UndoManager* undo = GetUndoManager()) undo->Undo();
      RefreshSceneTrees();
      RefreshPropertyViews();
      return true;
    case FRAME_CMD_REDO:
      if (UndoManager* undo = GetUndoManager()) undo->Redo();
      RefreshSceneTrees();
      RefreshPropertyViews();
      return true;
    case FRAME_CMD_REFRESH_SCENETREE:
      RefreshSceneTrees();
      RefreshPropertyViews();
      return true;
    case FRAME_CMD_FULLSCREEN_VIEW:
    // Both ids flip the same view state.
    case FRAME_CMD_EDITOR_VIEW: ToggleEditorView(); return true;
    case FRAME_CMD_PLAY: PlayGame(false); return true;
    case FRAME_CMD_PLAY_STANDALONE: PlayGame(true); return true;
    case FRAME_CMD_STOP: StopGame(); return true;
    case FRAME_CMD_PAUSE: SetGamePaused(!GamePaused); return true;
    case FRAME_CMD_RELOAD_RESOURCES: ReloadResources(); return true;
    case FRAME_CMD_FULLSCREEN: ToggleFullscreenView(); return true;
    case FRAME_CMD_CREATE_LIGHTMAPS: CreateLightMapsCommand(); return true;
    case FRAME_CMD_INIT_LIGHTMAPS: InitLightMapsCommand(); return true;
    case FRAME_CMD_UPDATE_LIGHTMAPS: UpdateLightMapsCommand(); return true;
    case FRAME_CMD_SAVE_LIGHTMAPS: SaveLightMapsCommand(); return true;
    case FRAME_CMD_ASSEMBLE_LIGHTMAPS: AssembleLightMaps(); return true;
    case FRAME_CMD_REFRESH_VC_BINDINGS:
      if (VersionControl* versionControl = GetVersionControl()) RefreshVersionControlBindings(*versionControl);
      return true;
    case FRAME_CMD_TOGGLE_VC:
      if (VersionControl* versionControl = GetVersionControl()) {
        // Unlike the bindings refresh, this only flips the enabled state and sends the event; the
        // status is not refreshed.
        versionControl->SetEnabled(!versionControl->IsEnabled());
        SendEvent("refresh_vc_bindings", nullptr, true);
      }
      return true;
    case FRAME_CMD_CHANGE_RESOURCE_PATH: ChangeResourcePath(); return true;
    case FRAME_CMD_ABOUT:
      if (GlobalPlatform) GlobalPlatform->AboutBox(nullptr);
      return true;
    default: return false;
  }
}

}  // namespace

// A zero or non-finite normal leaves the quaternion as it was constructed; anything else is turned
// to face along the normal.
quaternion DropOrientation(const float3& normal) {
  quaternion orientation;
  float lengthSquared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
  if (std::isfinite(lengthSquared) && lengthSquared > 0.0f) orientation.FromDirection(normal);
  return orientation;
}

bool RunFrameCommand(int commandId) {
  // The registry is asked first, so one of its items takes a command id before the editor handlers
  // or the table see it.
  if (DispatchMenuItem(commandId)) {
    // A class's toggle changes state the toolbar shows (a layer's flag, the
    // physics pause) without refreshing anything itself.
    RefreshToolbarStates();
    return true;
  }
  if (DispatchEditorCommand(commandId)) return true;
  return RunTableCommand(commandId);
}

// The answer is non-zero only when a close request was refused; a Command event carries its id in
// event.x.
int MenuCommand(const platform::WindowEvent& event) {
  int answer = 0;
  switch (event.type) {
    case platform::WindowEventType::CloseRequested: CloseRequested(answer); break;
    case platform::WindowEventType::Exposed: ShowLastFrame(); break;
    case platform::WindowEventType::KeyDown:
      if (event.scanCode == kScanCodeH && event.control) ToggleFullscreenView();
      break;
    case platform::WindowEventType::Command: RunFrameCommand(event.x); break;
    default: break;
  }
  return answer;
}

void ResizeMainView(int x, int y, int width, int height) {
  RenderDevice* device = GetRenderDevice();
  if (!device) return;
  device->SetViewport(x, y, width, height);
  // The view may lie anywhere in the one main window (the editor's panes
  // around it): the frame is presented at the view's place.
  int2 view = GlobalPlatform ? GlobalPlatform->GetClientPosition() : int2(0, 0);
  // Example: with the client area at (0,30) and a view at (200,0) sized 800x600, the frame is
  // presented at (200,30).
  device->SetPresentRect(view.x + x, view.y + y, width, height);
}

bool EditorDropFiles(const char* path, int32_t screenX, int32_t screenY) {
  Node* node = CreateSpriteFromImageFile(path);
  if (!node) return false;
  // The screen point in the view: less the window's client origin (the
  // window's position counts from below the toolbar) and the view's corner.
  int32_t x = screenX, y = screenY;
  if (GlobalPlatform) {
    int2 window = GlobalPlatform->GetWindowPosition();
    int2 view = GlobalPlatform->GetClientPosition();
    x -= window.x + view.x;
    // Example: screen point (500,400), window at (100,50), toolbar 30 high, client origin (0,30):
    // x = 500 - 100 - 0 = 400 and y = 400 - (50 - 30 + 30) = 350.
    y -= window.y - GlobalPlatform->GetToolbarHeight() + view.y;
  }
  RayQuery query;
  bool hit = PickNode(query, float(x), float(y));
  // With no pick, the new node goes under the scene root.
  Node* parent = hit && query.best.picked ? query.best.picked : SceneRoot;
  node->SetParent(parent);
  // Only pivots get a place. A miss puts them at a default-built point and orientation instead of
  // the hit point and the surface normal.
  if (auto* pivot = static_cast<Pivot*>(node->CastToClass(Pivot::ClassRecord))) {
    pivot->SetWorldPos(hit ? query.best.point : float3());
    pivot->SetWorldOrient(hit ? DropOrientation(query.best.normal) : quaternion());
  }
  SendEvent("selectnode", node, true);
  return true;
}
