// Start-up and shutdown over the scripted window system and the recording 3D
// backend, in a temporary game folder that is the working folder: where the
// configuration comes from, what its keys do to the window and the render
// device, the "autorun" scene, a render device that fails, and the order of
// shutdown.
#include "app/StartUp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppSubsystem.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/LinuxPlatform.h"
#include "app/SceneCommands.h"
#include "app/editorwindow/EditorUi.h"
#include "app/editorwindow/PaneWindow.h"
#include "common/DialogAnswerer.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "editor/SelectionSet.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"
#include "render/device/GoldenImage.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/VersionControl.h"

namespace {

// Counts the "start" events it hears.
class StartWatcher : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnStart(Word*) { ++starts; }
  int starts = 0;

  static StartWatcher* Make() {
    if (!ClassRecord) {
      RegisterEntityClass();
      auto* type = new ClassType("StartWatcher", nullptr, &ClassRecord);
      ClassRecord = type;
      type->SetParent(Entity::ClassRecord);
      type->AddMethod("start()", Native<&StartWatcher::OnStart>, FUNCTION_HANDLER);
    }
    auto* watcher = new StartWatcher;
    SubscribeToEvent("start", watcher);
    return watcher;
  }
};

// A render device on the OpenGL backend that notes, at every present, whether
// the desktop shows the main window and what the frame's top-left corner
// holds. The scripted window system has no real window, so the device draws
// into a headless context of its own.
class PresentWatcher : public DirectX9Device {
 public:
  static constexpr int kCorner = 8;  // pixels of the corner read back

  explicit PresentWatcher(platform::ScriptedWindowSystem& desktop) : desktop_(desktop) {}
  bool Init(uint32_t flags, void*, int width, int height) override {
    return DirectX9Device::Init(flags, nullptr, width, height);
  }
  platform::GfxResult Present() override {
    shownAtPresent.push_back(desktop_.IsWindowShown());
    cornerAtPresent.push_back(ReadBackBuffer(*this, kCorner));
    return DirectX9Device::Present();
  }

  std::vector<bool> shownAtPresent;
  std::vector<std::vector<uint32_t>> cornerAtPresent;

 private:
  platform::ScriptedWindowSystem& desktop_;
};

class StartUpTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAppSubsystem();
    ResetGlobalState();
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path(""));
    DialogAnswerer::Instance().Reset();
  }
  void TearDown() override {
    Shutdown();
    std::filesystem::current_path(previousFolder);
    ResetGlobalState();
    EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
    DialogAnswerer::Instance().Reset();
  }

  // The platform over the scripted window system the test keeps.
  PlatformFactory ScriptedPlatform() {
    return [this]() -> Platform* { return new LinuxPlatform(backend); };
  }
  // A render device on a recording system; failInit makes its Init fail.
  RenderDeviceFactory RecordingDevice(bool failInit = false) {
    return [this, failInit]() -> RenderDevice* {
      auto* device = new DirectX9Device();
      device->SetGfxSystemMaker([this, failInit]() -> std::unique_ptr<platform::GfxSystem> {
        if (failInit) return nullptr;
        auto system = std::make_unique<platform::RecordingSystem>();
        gfx = system.get();
        return system;
      });
      return device;
    };
  }

  bool Start() { return StartUp(ScriptedPlatform(), RecordingDevice()); }
  // Start-up as the editor (the program's --editor), its interface on the
  // null backend.
  bool StartEditor() {
    return StartUp(ScriptedPlatform(), RecordingDevice(), false, [](Platform& made) {
      static_cast<LinuxPlatform&>(made).StartEditorInterface(platform::CreateNullEditorUiBackend());
    });
  }

  // A scene file holding one node named name, written in the game folder.
  void WriteScene(const std::string& file, bool rootEnabled = true) {
    std::string text = "version = 41\nidsystem = 0\nobj1 {\nclass = \"Node\"\nname = \"demo\"\n";
    if (!rootEnabled) text += "flags = 0\n";
    temp.Write(file, text + "}\n");
  }

  TempFolder temp;
  std::filesystem::path previousFolder;
  platform::ScriptedWindowSystem backend;
  platform::RecordingSystem* gfx = nullptr;
  LogRecorder log;
};

TEST_F(StartUpTest, WithoutAnyConfigurationTheDefaultsRunAsTheGamePlayer) {
  ASSERT_TRUE(Start());
  ASSERT_NE(ConfigurationStore, nullptr);
  EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
  EXPECT_NE(EditorSettingsStore, nullptr);
  ASSERT_NE(GlobalSelection, nullptr);
  EXPECT_EQ(GlobalSelection->Count(), 0);
  EXPECT_EQ(backend.client.width, 1024);
  EXPECT_EQ(backend.client.height, 768);
  EXPECT_EQ(GetStartUpRenderDevice()->HasInitFlag(0xFF), 6u);
  EXPECT_TRUE(log.Contains("Kavel v1.0"));
  EXPECT_EQ(SceneRoot, nullptr);
}

TEST_F(StartUpTest, AGameArchiveWithoutAConfigurationBesideItBecomesTheBasePath) {
  WriteZipFile(temp.Path("data.vrk"), {{"config.txt", "default_windowsize = \"640,480\"\n"}});
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path("") + "data.vrk/");
  EXPECT_EQ(backend.client.width, 640);
  EXPECT_EQ(backend.client.height, 480);
}

TEST_F(StartUpTest, ConfigurationKeysShapeTheWindowAndTheDevice) {
  struct Case {
    const char* config;
    int x, y, width, height;
    uint32_t deviceFlags;
    bool fullscreen;
  };
  const Case cases[] = {
      {"", 0, 0, 1024, 768, 6, false},
      {"screenshot = \"true\"\n", 0, 0, 1024, 768, 0x46, false},
      {"standalone = \"false\"\n", 0, 0, 1024, 768, 6, false},  // the file cannot make an editor
      {"default_windowpos = \"30,40\"\ndefault_windowsize = \"800,600\"\n", 30, 40, 800, 600, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    temp.Write("config.txt", c.config);
    ASSERT_TRUE(Start());
    EXPECT_EQ(backend.client.width, c.width);
    EXPECT_EQ(backend.client.height, c.height);
    EXPECT_EQ(GetStartUpRenderDevice()->HasInitFlag(0xFF), c.deviceFlags);
    Shutdown();
  }
}

TEST_F(StartUpTest, FullscreenTakesTheWorkAreaAndTheFullscreenState) {
  temp.Write("config.txt", "fullscreen = \"true\"\n");
  ASSERT_TRUE(Start());
  EXPECT_NE(GlobalPlatform->TestStateFlags(PLATFORM_STATE_FULLSCREEN), 0u);
  int2 work = GlobalPlatform->GetWorkAreaSize();
  int2 window = GlobalPlatform->GetWindowSize();
  EXPECT_EQ(window.x, work.x);
}

// What start-up draws is seen: the window is shown before the first
// loading-screen frame is presented, windowed and fullscreen alike, and that
// frame holds the loading screen's colour.
TEST_F(StartUpTest, TheWindowIsShownBeforeTheFirstLoadingScreenFrame) {
  constexpr uint32_t kBackground = 0xFF3366CC;
  const char* const configs[] = {
      "default_windowsize = \"96,96\"\nloadscreen_color_bg = \"0xFF3366CC\"\n",
      "fullscreen = \"true\"\nloadscreen_color_bg = \"0xFF3366CC\"\n",
  };
  platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
  for (const char* config : configs) {
    SCOPED_TRACE(config);
    temp.Write("config.txt", config);
    platform::ScriptedWindowSystem desktop;
    desktop.screen = {0, 0, 128, 128};
    desktop.workArea = {0, 0, 128, 120};
    PresentWatcher* device = nullptr;
    ASSERT_TRUE(StartUp([&desktop]() -> Platform* { return new LinuxPlatform(desktop); },
                        [&]() -> RenderDevice* { return device = new PresentWatcher(desktop); }))
        << (device ? device->GetLastError() : "no device");
    ASSERT_FALSE(device->shownAtPresent.empty());
    EXPECT_TRUE(device->shownAtPresent.front());
    const std::vector<uint32_t>& first = device->cornerAtPresent.front();
    ASSERT_EQ(first.size(), size_t(PresentWatcher::kCorner * PresentWatcher::kCorner));
    for (uint32_t pixel : first) ASSERT_EQ(pixel & 0xFFFFFF, kBackground & 0xFFFFFF) << std::hex << pixel;
    Shutdown();
  }
  platform::SelectGfxBackend(previousBackend);
}

TEST_F(StartUpTest, AutorunPlaysFromTheFirstFrameWithOneStart) {
  WriteScene("level.scene");
  temp.Write("config.txt", "autorun = \"level.scene\"\n");
  std::unique_ptr<StartWatcher> watcher(StartWatcher::Make());
  ASSERT_TRUE(Start());
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "demo");
  EXPECT_TRUE(GamePlaying);
  EXPECT_FALSE(GamePaused);
  EXPECT_EQ(watcher->starts, 1);
  watcher.reset();
}

TEST_F(StartUpTest, AMissingAutorunSceneEndsAStandaloneStartUp) {
  temp.Write("config.txt", "autorun = \"gone.scene\"\n");
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(Start());
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text, "Could not load scene 'gone.scene'");
}

TEST_F(StartUpTest, AFailingRenderDeviceShowsGraphicsErrorAndShutdownFreesWhatExists) {
  DialogAnswerer::Instance().Expect(0);
  EXPECT_FALSE(StartUp(ScriptedPlatform(), RecordingDevice(true)));
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Graphics error");
  EXPECT_FALSE(DialogAnswerer::Instance().Shown()[0].text.empty());
  Shutdown();
  EXPECT_EQ(GlobalPlatform, nullptr);
  EXPECT_EQ(ConfigurationStore, nullptr);
  EXPECT_EQ(FileSystem::Get(), nullptr);
  Shutdown();  // twice is harmless
}

// The game player has no menus: the scene classes' items come first.
TEST_F(StartUpTest, AStandaloneRunRegistersNoPlayerItems) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetMainMenu(), nullptr);
  EXPECT_EQ(FastForwardMenuItem, -1);
  ASSERT_GT(GetMenuItemCount(), 0);
  EXPECT_STREQ(GetMenuItemName(41000), "Sound layer");
  Shutdown();
  EXPECT_EQ(GetMenuItemCount(), 0);
}

TEST_F(StartUpTest, ShutdownTakesEverythingDown) {
  WriteScene("level.scene");
  temp.Write("config.txt", "autorun = \"level.scene\"\n");
  ASSERT_TRUE(Start());
  Shutdown();
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_FALSE(GamePlaying);
  EXPECT_EQ(GlobalPlatform, nullptr);
  EXPECT_EQ(GetStartUpRenderDevice(), nullptr);
  EXPECT_EQ(ConfigurationStore, nullptr);
  EXPECT_EQ(EditorSettingsStore, nullptr);
  EXPECT_EQ(GlobalSelection, nullptr);
  EXPECT_EQ(FileSystem::Get(), nullptr);
}

TEST_F(StartUpTest, TheSelectionRemembersTheOpenSceneAndItsNode) {
  WriteScene("level.scene");
  temp.Write("config.txt", "autorun = \"level.scene\"\n");
  ASSERT_TRUE(Start());
  ASSERT_NE(SceneRoot, nullptr);
  ASSERT_NE(GlobalSelection, nullptr);
  GlobalSelection->Add(SceneRoot);
  EXPECT_TRUE(SceneRoot->HasFlag(NODE_SELECTED));
  EXPECT_STREQ(EditorSettingsStore->GetString("lastscene"), GetCurrentScenePath());
  EXPECT_STRNE(GetCurrentScenePath(), "");
  EXPECT_STREQ(EditorSettingsStore->GetString("lastselected"), "1");
  Shutdown();  // the selected root dies before the selection goes
}

}  // namespace

// The editor's interface comes up (capability 8, the seven player items, the
// split frame below the menu bar and toolbar) only in an editor run that the
// configuration does not make a standalone game.
TEST_F(StartUpTest, TheEditorRunOffersItsInterfaceWithTheSevenPlayerItems) {
  ASSERT_TRUE(StartEditor());
  EXPECT_FALSE(ConfigurationStore->GetBool("standalone"));
  EXPECT_TRUE((GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI) != 0);
  EXPECT_EQ(GlobalPlatform->GetCapabilities(), 31u);
  ASSERT_NE(GetMainMenu(), nullptr);
  const char* items[] = {"Save", "Play", "Stop", "Pause", "Fast forward", "Editor view", "Fullscreen view"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(GetMenuItemName(kFirstMenuItemId + i), items[i]);
  EXPECT_EQ(FastForwardMenuItem, 4);
  // The view lies below the menu bar and the toolbar, inside the frame's
  // edge, between the scene tree docked left and the property view docked
  // right; the window's size is that of the area below the toolbar.
  auto* editor = static_cast<LinuxPlatform*>(GlobalPlatform);
  EXPECT_EQ(GlobalPlatform->GetToolbarHeight(), kEditorMenuBarHeight + kEditorToolbarHeight);
  ASSERT_NE(GlobalPlatform->GetMainView(), nullptr);
  Pane* tree = GlobalPlatform->GetMainView()->FindByWindow(editor->GetEditorUi()->GetSceneTreeWindow());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetSide(), PANE_LEFT);
  EXPECT_EQ(tree->GetPaneSize(), 220);
  int2 view = GlobalPlatform->GetClientPosition(), size = GlobalPlatform->GetClientSize();
  EXPECT_EQ(view.y, 2 + kEditorMenuBarHeight + kEditorToolbarHeight);
  EXPECT_GE(view.x, tree->GetPosition().x + tree->GetSize().x);
  Pane* properties = GlobalPlatform->GetMainView()->FindByWindow(editor->GetEditorUi()->GetPropertyViewWindow());
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->GetSide(), PANE_RIGHT);
  EXPECT_EQ(properties->GetPaneSize(), 220);
  EXPECT_LE(view.x + size.x, properties->GetPosition().x);
  EXPECT_EQ(properties->GetPosition().x + properties->GetSize().x, 1024);
  EXPECT_EQ(size.y, 768 - 4);
  EXPECT_TRUE(GlobalPlatform->IsEditorLayout());
  // One interface frame draws the menu and the toolbar from the models.
  editor->GetEditorUiBackend()->RunFrame(1024, 768);
  EXPECT_NE(editor->GetEditorUi()->FindShownText("Fast forward"), nullptr);
  EXPECT_NE(editor->GetEditorUi()->FindShownText("File"), nullptr);
}

TEST_F(StartUpTest, ThePlayerAndAShippedGameRunWithoutTheEditor) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
  EXPECT_FALSE((GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI) != 0);
  EXPECT_EQ(GetMainMenu(), nullptr);
  EXPECT_EQ(GlobalPlatform->GetMainView(), nullptr);
  EXPECT_EQ(GlobalPlatform->GetClientPosition(), int2(0, 0));
  Shutdown();
  ResetGlobalState();

  // --editor on a game whose configuration says "standalone": it plays.
  temp.Write("config.txt", "standalone = \"true\"\n");
  ASSERT_TRUE(StartEditor());
  EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
  EXPECT_FALSE((GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI) != 0);
  EXPECT_EQ(GetMainMenu(), nullptr);
}

// The version-control plug-in (the tests' own library beside the test
// program) is loaded by an editor run only.
TEST_F(StartUpTest, OnlyTheEditorLoadsTheVersionControlPlugIn) {
  temp.Write("config.txt", "version_control_dll = \"test_vc_plugin.dll\"\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetVersionControl(), nullptr);
  EXPECT_FALSE(log.Contains("version control dll"));
  Shutdown();
  ResetGlobalState();

  ASSERT_TRUE(StartEditor());
  EXPECT_TRUE(log.Contains("version control dll 'test_vc_plugin.so' loaded successfully"));
  EXPECT_NE(GetVersionControl(), nullptr);
  Shutdown();
  EXPECT_EQ(GetVersionControl(), nullptr);
}

TEST_F(StartUpTest, TheEditorsResourcePathWinsOnlyInAnEditorRun) {
  temp.Write("assets/readme.txt", "");
  temp.Write("init.txt", "resource_path = \"" + temp.Path("assets") + "/\"\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path(""));
  Shutdown();
  ResetGlobalState();
  ASSERT_TRUE(StartEditor());
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path("assets") + "/");
}

// A placement stored on a larger display, and the default size on a display
// 800 pixels high, both land wholly on the work area: the frame's title bar
// (30 pixels), the menu bar and the toolbar stay on the screen.
TEST_F(StartUpTest, TheEditorWindowIsKeptOnTheWorkArea) {
  struct Case {
    const char* init;
    platform::WindowRect workArea;
    platform::WindowRect client;  // the menu bar and the toolbar included
  };
  const int bars = kEditorMenuBarHeight + kEditorToolbarHeight;
  const Case cases[] = {
      {"editor_windowpos = \"-50,-100\"\neditor_windowsize = \"1500,1200\"\n", {0, 0, 1920, 1040}, {4, 30, 1500, 1006}},
      {"", {0, 0, 1280, 800}, {4, 30, 1024, 766}},
      {"editor_windowpos = \"900,500\"\n", {100, 0, 1920, 1040}, {900, 30 + 1006 - (768 + bars), 1024, 768 + bars}},
      {"editor_windowpos = \"200,300\"\neditor_windowsize = \"640,480\"\n", {0, 0, 1920, 1040},
       {200, 300 - bars, 640, 480 + bars}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.init);
    temp.Write("init.txt", c.init);
    backend.workArea = c.workArea;
    ASSERT_TRUE(StartEditor());
    EXPECT_EQ(backend.client, c.client);
    Shutdown();
    ResetGlobalState();
  }
}
