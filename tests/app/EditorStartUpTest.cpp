// Start-up as the editor (the program's --editor) against start-up as the
// game player, on the scripted window system with a recording device: the
// editor's interface comes up (capability 8, the seven player items, the
// split frame below the menu bar and toolbar) only in an editor run that the
// configuration does not make a standalone game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/AppSubsystem.h"
#include "app/EditorMenus.h"
#include "app/EditorUi.h"
#include "app/LinuxPlatform.h"
#include "app/StartUp.h"
#include "common/DialogAnswerer.h"
#include "core/GlobalState.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"
#include "scene/SceneGlobals.h"

namespace {

class EditorStartUpTest : public testing::Test {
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

  bool Start(bool editor) {
    EditorInterfaceStarter starter = [](Platform& made) {
      static_cast<LinuxPlatform&>(made).StartEditorInterface(platform::CreateNullEditorUiBackend());
    };
    return StartUp([this]() -> Platform* { return linux = new LinuxPlatform(backend); },
                   []() -> RenderDevice* {
                     auto* device = new DirectX9Device();
                     device->SetGfxSystemMaker([] { return std::make_unique<platform::RecordingSystem>(); });
                     return device;
                   },
                   false, editor ? starter : EditorInterfaceStarter());
  }
  bool HasEditorBit() { return (GlobalPlatform->GetCapabilities() & PLATFORM_CAPS_EDITOR_UI) != 0; }

  TempFolder temp;
  std::filesystem::path previousFolder;
  platform::ScriptedWindowSystem backend;
  LinuxPlatform* linux = nullptr;
};

}  // namespace

TEST_F(EditorStartUpTest, TheEditorRunOffersItsInterfaceWithTheSevenPlayerItems) {
  ASSERT_TRUE(Start(true));
  EXPECT_FALSE(ConfigurationStore->GetBool("standalone"));
  EXPECT_TRUE(HasEditorBit());
  EXPECT_EQ(GlobalPlatform->GetCapabilities(), 31u);
  ASSERT_NE(GetMainMenu(), nullptr);
  const char* items[] = {"Save", "Play", "Stop", "Pause", "Fast forward", "Editor view", "Fullscreen view"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(GetMenuItemName(kFirstMenuItemId + i), items[i]);
  EXPECT_EQ(FastForwardMenuItem, 4);
  // The view lies below the menu bar and the toolbar, inside the frame's
  // edge; the window's size is that of the area below the toolbar.
  EXPECT_EQ(GlobalPlatform->GetToolbarHeight(), kEditorMenuBarHeight + kEditorToolbarHeight);
  ASSERT_NE(GlobalPlatform->GetMainView(), nullptr);
  EXPECT_EQ(GlobalPlatform->GetClientPosition(), int2(2, 2 + kEditorMenuBarHeight + kEditorToolbarHeight));
  EXPECT_EQ(GlobalPlatform->GetClientSize(), int2(1024 - 4, 768 - 4));
  EXPECT_TRUE(GlobalPlatform->IsEditorLayout());
  // One interface frame draws the menu and the toolbar from the models.
  linux->GetEditorUiBackend()->RunFrame(1024, 768);
  EXPECT_NE(linux->GetEditorUi()->FindShownText("Fast forward"), nullptr);
  EXPECT_NE(linux->GetEditorUi()->FindShownText("File"), nullptr);
}

TEST_F(EditorStartUpTest, ThePlayerAndAShippedGameRunWithoutTheEditor) {
  ASSERT_TRUE(Start(false));
  EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
  EXPECT_FALSE(HasEditorBit());
  EXPECT_EQ(GetMainMenu(), nullptr);
  EXPECT_EQ(GlobalPlatform->GetMainView(), nullptr);
  EXPECT_EQ(GlobalPlatform->GetClientPosition(), int2(0, 0));
  Shutdown();
  ResetGlobalState();

  // --editor on a game whose configuration says "standalone": it plays.
  temp.Write("config.txt", "standalone = \"true\"\n");
  ASSERT_TRUE(Start(true));
  EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
  EXPECT_FALSE(HasEditorBit());
  EXPECT_EQ(GetMainMenu(), nullptr);
}

TEST_F(EditorStartUpTest, TheEditorsResourcePathWinsOnlyInAnEditorRun) {
  temp.Write("assets/readme.txt", "");
  temp.Write("init.txt", "resource_path = \"" + temp.Path("assets") + "/\"\n");
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path(""));
  Shutdown();
  ResetGlobalState();
  ASSERT_TRUE(Start(true));
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path("assets") + "/");
}
