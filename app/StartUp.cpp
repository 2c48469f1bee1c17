#include "app/StartUp.h"

#include <memory>
#include <string>

#include "app/AppSubsystem.h"
#include "app/EditorFiles.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/EditorUndo.h"
#include "app/FrameCommands.h"
#include "app/LoadingScreen.h"
#include "app/MainLoop.h"
#include "app/Platform.h"
#include "app/PlayerMenu.h"
#include "app/SceneClasses.h"
#include "app/SceneCommands.h"
#include "app/UndoManager.h"
#include "app/VersionControlPlugIn.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"
#include "devices/SoundDevice.h"
#include "devices/WindowSystemInputFactory.h"
#include "editor/NodePopupMenus.h"
#include "editor/SelectionSet.h"
#include "editor/VertexColorFiles.h"
#include "platform/WindowEvent.h"
#include "platform/WindowSystem.h"
#include "render/DebugDraw.h"
#include "render/DefaultFont.h"
#include "render/RendererServices.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceRef.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace {

// Paths the file system keeps are cut at this length.
constexpr size_t kMaxPathLength = 259;

// The render device always has a depth and stencil buffer; a back buffer
// readable for screenshots is asked by "screenshot" and by the editor.
constexpr uint32_t kRenderDeviceFlags = INIT_DEPTH | INIT_STENCIL;
constexpr uint32_t kScreenshotFlag = INIT_LOCKABLE_BACKBUFFER;

// The main window: resizable, its geometry that of the client area below the
// toolbar, taking dropped files; a small placeholder size until the window is
// placed, and the program's icon.
constexpr uint32_t kMainWindowStyle =
    PLATFORM_WINDOW_RESIZABLE | PLATFORM_WINDOW_CLIENT_AREA | PLATFORM_WINDOW_ACCEPT_DROPS;
constexpr int32_t kMainWindowFirstSide = 100;
constexpr int32_t kMainWindowIconId = 220;
// The window's size when nothing says otherwise.
constexpr int2 kDefaultWindowSize(1024, 768);

// The sound device: a 3D listener, 16-bit stereo at 22050 samples per second.
// Bit 2 of the flags goes with it as it always has; the device reads only bit 0.
constexpr uint32_t kSound3DListener = 1;
constexpr uint32_t kSoundInitFlags = kSound3DListener | 4;
constexpr int kSoundBits = 16;
constexpr int kSoundRate = 22050;
constexpr int kSoundChannels = 2;

// The services start-up made, so that shutdown deletes exactly those.
struct StartedServices {
  Platform* platform = nullptr;
  RenderDevice* renderDevice = nullptr;
  SoundDevice* soundDevice = nullptr;
  InputDeviceFactory* inputFactory = nullptr;
  MouseDevice* mouse = nullptr;
  KeyboardDevice* keyboard = nullptr;
  bool classesRegistered = false;
};

StartedServices started;

bool IsConfigSet(const char* key) { return ConfigurationStore && ConfigurationStore->GetBool(key); }

// The base path: the start-up folder, or (without a "config.txt" there) the
// built-in files, then a "data.vrk" archive when one is there.
void ChooseBasePath(FileSystem& fileSystem, Platform& platform) {
  fileSystem.SetBasePath(platform.GetStartupFolder());
  fileSystem.SetUserPath(platform.GetUserDataFolder());
  if (fileSystem.Exists("config.txt")) return;
  if (fileSystem.Exists("res://config.txt")) fileSystem.SetBasePath("res://");
  if (fileSystem.Exists("data.vrk")) {
    std::string archive = std::string(fileSystem.GetBasePath()) + "data.vrk/";
    if (archive.size() > kMaxPathLength)
      LogPrintf("StartUp: the game archive's path is too long: \"%s\"", archive.c_str());
    else
      fileSystem.SetBasePath(archive.c_str());
  }
}

void PlaceMainWindow(Platform& platform) {
  int2 position(0, 0);
  int2 size = kDefaultWindowSize;
  if (IsConfigSet("standalone")) {
    if (IsConfigSet("fullscreen")) {
      size = platform.GetWorkAreaSize();
    } else {
      if (ConfigurationStore->HasKey("default_windowpos")) position = ConfigurationStore->GetInt2("default_windowpos");
      if (ConfigurationStore->HasKey("default_windowsize")) size = ConfigurationStore->GetInt2("default_windowsize");
    }
  } else if (EditorSettingsStore) {
    if (EditorSettingsStore->HasKey("editor_windowpos")) position = EditorSettingsStore->GetInt2("editor_windowpos");
    if (EditorSettingsStore->HasKey("editor_windowsize")) size = EditorSettingsStore->GetInt2("editor_windowsize");
  }
  platform.SetWindowPosition(position.x, position.y);
  platform.SetWindowSize(size.x, size.y);
  // A stored placement from a larger display, or the default size on a small
  // one, must not leave the menus or the title bar off the screen.
  if (!(IsConfigSet("standalone") && IsConfigSet("fullscreen"))) platform.KeepWindowOnWorkArea();
  platform.CreateMainFrame();
  platform.SetResizeCallback(ResizeMainView);
  // Shown before the render device and the loading screen, so that what
  // start-up draws is seen, windowed or fullscreen.
  platform.ShowMainWindow();
}

// The keyboard and the mouse read the platform's window-system backend and
// date their input by its clock; a platform without a backend keeps the null
// devices.
void InstallInputDevices(Platform& platform) {
  platform::WindowSystem* windowSystem = platform::GetWindowSystem();
  if (!windowSystem) return;
  started.inputFactory =
      new WindowSystemInputFactory(*windowSystem, [clock = &platform] { return clock->GetTimeSeconds(); });
  SetInputDeviceFactory(started.inputFactory);
}

bool StartRenderDevice(Platform& platform, const RenderDeviceFactory& makeRenderDevice) {
  int2 screen = platform.GetScreenSize();
  uint32_t flags = kRenderDeviceFlags;
  if (IsConfigSet("screenshot") || !IsConfigSet("standalone")) flags |= kScreenshotFlag;
  started.renderDevice = makeRenderDevice ? makeRenderDevice() : nullptr;
  if (started.renderDevice) InstallDeviceObjectKinds();
  if (!started.renderDevice || !started.renderDevice->Init(flags, platform.GetWindowHandle(), screen.x, screen.y)) {
    platform.ShowChoiceDialog("Graphics error",
                              started.renderDevice ? started.renderDevice->GetLastError() : "No render device", "OK");
    return false;
  }
  int2 client = platform.GetClientSize();
  started.renderDevice->SetPresentRect(0, 0, client.x, client.y);
  started.renderDevice->SetViewport(0, 0, client.x, client.y);
  platform.RelayoutFrame(0);
  if (IsConfigSet("fullscreen")) {
    platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, PLATFORM_STATE_FULLSCREEN);
    platform.RelayoutFrame(0);
  }
  return true;
}

// Loads the "autorun" scene. A game run starts it playing; the editor opens
// it for editing only, so that reading the scene does not run the game (and
// its end would not close the editor). False when a standalone run has
// nothing to play: it could not end otherwise.
bool RunAutorunScene(Platform& platform, bool editorRun) {
  if (!ConfigurationStore || !ConfigurationStore->HasKey("autorun")) return true;
  std::string scene = FileSystem::Get() ? FileSystem::Get()->StripBasePath(ConfigurationStore->GetString("autorun"))
                                      : std::string(ConfigurationStore->GetString("autorun"));
  if (editorRun) {
    LoadScene(scene.c_str(), SCENE_LOAD_COMMAND);
    return true;
  }
  LoadScene(scene.c_str(), SCENE_LOAD_AUTORUN);
  if (!SceneRoot && IsConfigSet("standalone")) {
    std::string text = "Could not load scene '" + scene + "'";
    platform.ShowChoiceDialog(kGameTitle, text.c_str(), "OK");
    LogPrintf("%s", text.c_str());
    return false;
  }
  GamePlaying = true;
  GamePaused = false;
  SendEvent("start", nullptr, true);
  BuildMenuBar();
  RefreshEditorMenus();
  return true;
}

}  // namespace

bool StartUp(const PlatformFactory& makePlatform, const RenderDeviceFactory& makeRenderDevice, bool keepLogChannels,
             const EditorInterfaceStarter& startEditor) {
  RegisterAppSubsystem();
  started.platform = makePlatform ? makePlatform() : nullptr;
  if (!started.platform) {
    LogPrintf("StartUp: no platform could be made");
    return false;
  }
  Platform& platform = *started.platform;
  FileSystem* fileSystem = FileSystem::Create();
  ChooseBasePath(*fileSystem, platform);

  ConfigurationStore = new Settings("config.txt");
  // A player run is the game player; an editor run takes the configuration's word.
  if (!startEditor) ConfigurationStore->SetBool("standalone", true);
  if (ConfigurationStore->HasKey("resource_path"))
    fileSystem->SetBasePath(ConfigurationStore->GetString("resource_path"));
  EditorSettingsStore = new Settings(kEditorSettingsName);
  const bool editorRun = startEditor && !IsConfigSet("standalone") && !IsConfigSet("fullscreen");
  // The editor's "Change resource path" keeps its choice in "init.txt".
  if (editorRun && EditorSettingsStore->HasKey("resource_path"))
    fileSystem->SetBasePath(EditorSettingsStore->GetString("resource_path"));
  InstallEditorKindFolders();
  GlobalSelection = new SelectionSet;
  InstallEditorLightMaps();

  if (!keepLogChannels)
    SetLogMask(IsConfigSet("fullscreen") || IsConfigSet("standalone") ? "" : "info,warning,error,fatal");
  uint32_t runFlags = (IsConfigSet("continue_in_background") ? PLATFORM_RUN_IN_BACKGROUND : 0u) |
                      (IsConfigSet("continue_minimized") ? PLATFORM_RUN_MINIMIZED : 0u);
  platform.Init(runFlags);
  platform.CreateMainWindow(kGameTitle, 0, 0, kMainWindowFirstSide, kMainWindowFirstSide, kMainWindowStyle,
                            kMainWindowIconId);
  platform.SetMouseCallback([](const platform::MouseMessage&) {});
  // Dropped files are the editor's; the player takes none.
  if (editorRun)
    platform.SetDropFilesCallback(EditorDropFiles);
  else
    platform.SetDropFilesCallback([](const char*, int32_t, int32_t) { return false; });
  platform.SetMessageHook(MenuCommand);
  if (editorRun) startEditor(platform);
  InstallInputDevices(platform);
  started.mouse = platform.CreateMouse();
  started.keyboard = platform.CreateKeyboard();
  StartEditorMenus();
  PlaceMainWindow(platform);

  if (!StartRenderDevice(platform, makeRenderDevice)) return false;
  ResourceRef::SetFileSystem(fileSystem);
  InitDebugDraw();
  CreateDefaultFont();
  // The loading screens before the classes are registered draw their bar and
  // text through the renderer's debug answers too.
  InstallRendererServices();

  ShowLoadingScreen(0.0f, "Initializing sound");
  started.soundDevice = CreateSoundDevice();
  // A game runs silent when the sound device cannot start.
  if (started.soundDevice)
    started.soundDevice->Init(kSoundInitFlags, platform.GetWindowHandle(), kSoundBits, kSoundRate, kSoundChannels);

  ShowLoadingScreen(0.1f, "Initiliazing scene classes");
  SetScreenshotFolder(".");
  LoadEditorColours();
  RegisterDefaultPopupMenuEntries();
  RegisterSceneClasses();
  started.classesRegistered = true;
  StartVersionControl(editorRun, platform.GetCapabilities());
  if (editorRun) {
    const bool hasLimit = EditorSettingsStore && EditorSettingsStore->HasKey("undo_memory");
    InstallEditorUndoManager(hasLimit ? EditorSettingsStore->GetInt("undo_memory") : 256);
  }
  LogPrintf("Kavel v%s", kVersionText);
  ShowLoadingScreen(0.2f, "Engine initialized");

  if (!RunAutorunScene(platform, editorRun)) return false;
  if (IsConfigSet("fullscreen")) {
    platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, PLATFORM_STATE_FULLSCREEN);
    platform.RelayoutFrame(0);
  }
  platform.ShowMainWindow();
  ShowLoadingScreen(1.0f, "Ready");
  platform.SetIdleCallback(MainLoop);
  return true;
}

void Shutdown() {
  if (SceneRoot) {
    ScenePhase = SCENEPHASE_DESTROYING_ROOT;
    SceneRoot->Destroy();
    SceneRoot = nullptr;
    ScenePhase = SCENEPHASE_NONE;
  }
  delete GlobalSelection;
  GlobalSelection = nullptr;
  GamePlaying = GamePaused = false;
  RemoveEditorUndoManager();
  if (started.classesRegistered) {
    UnregisterAllClasses();
    ClearScriptConstants();
    ClearEventSubscriptions();
    started.classesRegistered = false;
  }
  StopVersionControl();
  ClearMenuItems();
  UnloadMainMenu();
  delete started.mouse;
  started.mouse = nullptr;
  delete started.keyboard;
  started.keyboard = nullptr;
  SetInputDeviceFactory(nullptr);
  delete started.inputFactory;
  started.inputFactory = nullptr;
  delete started.soundDevice;
  started.soundDevice = nullptr;
  ReleaseDebugDrawResources();
  ReleaseDebugDraw();
  // The loading-screen image is a shared texture: its reference goes back
  // while the device that holds its pixels still exists.
  ResetLoadingScreen();
  delete started.renderDevice;
  started.renderDevice = nullptr;
  delete started.platform;
  started.platform = nullptr;
  ResourceRef::ClearRegistry();
  if (ConfigurationStore && !ConfigurationStore->GetBool("standalone") && EditorSettingsStore) {
    SaveEditorColours();
    EditorSettingsStore->Save();
  }
  delete ConfigurationStore;
  ConfigurationStore = nullptr;
  delete EditorSettingsStore;
  EditorSettingsStore = nullptr;
  ResetSceneLoadState();
  if (FileSystem* fileSystem = FileSystem::Get()) {
    ResourceRef::SetFileSystem(nullptr);
    delete fileSystem;
  }
}

RenderDevice* GetStartUpRenderDevice() { return started.renderDevice; }
