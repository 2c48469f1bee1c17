// The main window's message hook as the editor's picks reach it: Command
// events queued on the scripted window system and delivered by the platform,
// the fixed command table, Ctrl+H, the recent files, "Play..." and the drop
// of files onto the view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/FrameCommands.h"
#include "app/SceneClasses.h"
#include "app/SceneCommands.h"
#include "common/LogRecorder.h"
#include "core/FileSystem.h"
#include "render/Sprite.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr uint8_t kScanH = 0x23;
constexpr uint8_t kScanJ = 0x24;

class CountingUndoManager : public TestUndoManager {
 public:
  void Undo() override { ++undos; }
  void Redo() override { ++redos; }
  int undos = 0, redos = 0;
};

class FrameCommandsTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    config.SetBool("standalone", false);
    platform.SetMessageHook(MenuCommand);
  }

  // Delivers the pick as the editor's interface does: a Command event.
  bool Pick(int commandId) {
    platform.PostCommand(commandId);
    return platform.PumpMessages();
  }
  void Key(uint8_t scanCode, bool control) {
    platform::WindowEvent key;
    key.type = platform::WindowEventType::KeyDown;
    key.scanCode = scanCode;
    key.control = control;
    windows.QueueEvent(key);
    ASSERT_TRUE(platform.PumpMessages());
  }
  bool Fullscreen() { return platform.TestStateFlags(PLATFORM_STATE_FULLSCREEN) != 0; }

  LogRecorder log;
};

int g_itemCalls = 0;
bool CountingItem(int, int query) {
  if (query == MENU_QUERY_EXECUTE) ++g_itemCalls;
  return true;
}
int g_editorCommands = 0;
bool TakesPlay(int commandId, int) {
  if (commandId != FRAME_CMD_PLAY) return false;
  ++g_editorCommands;
  return true;
}

}  // namespace

TEST_F(FrameCommandsTest, TheGameCommandsRunThroughCommandEvents) {
  MakeScene("level");
  EXPECT_TRUE(Pick(FRAME_CMD_PLAY));
  EXPECT_TRUE(GamePlaying);
  EXPECT_TRUE(Pick(FRAME_CMD_PAUSE));
  EXPECT_TRUE(GamePaused);
  EXPECT_TRUE(Pick(FRAME_CMD_PAUSE));
  EXPECT_FALSE(GamePaused);
  EXPECT_TRUE(Pick(FRAME_CMD_STOP));
  EXPECT_FALSE(GamePlaying);
  watcher->heard.clear();
  EXPECT_TRUE(Pick(FRAME_CMD_RELOAD_RESOURCES));
  EXPECT_EQ(watcher->Events(), "reload_resources");
  // Undo and redo reach a manager when there is one.
  EXPECT_TRUE(Pick(FRAME_CMD_UNDO));
  CountingUndoManager undoManager;
  SetUndoManager(&undoManager);
  EXPECT_TRUE(Pick(FRAME_CMD_UNDO));
  EXPECT_TRUE(Pick(FRAME_CMD_REDO));
  EXPECT_TRUE(Pick(FRAME_CMD_REDO));
  EXPECT_EQ(undoManager.undos, 1);
  EXPECT_EQ(undoManager.redos, 2);
  SetUndoManager(nullptr);
}

TEST_F(FrameCommandsTest, WindowCommandsSizeTheWindowAndSwitchFullscreen) {
  struct Case {
    int id;
    int2 size;
  };
  const Case cases[] = {
      {FRAME_CMD_SIZE_1280, int2(1280, 720)},
      {FRAME_CMD_SIZE_1024, int2(1024, 600)},
      {FRAME_CMD_SIZE_640, int2(640, 380)},  // the item's own size
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Pick(c.id));
    EXPECT_EQ(platform.GetWindowSize(), c.size) << c.id;
  }
  EXPECT_TRUE(Pick(FRAME_CMD_FULLSCREEN));
  EXPECT_TRUE(Fullscreen());
  EXPECT_TRUE(Pick(FRAME_CMD_FULLSCREEN));
  EXPECT_FALSE(Fullscreen());
  dialogs.Expect(0);
  EXPECT_TRUE(Pick(FRAME_CMD_ABOUT));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].title, "About Kavel");
  // "Exit" without a scene to save ends the run.
  EXPECT_FALSE(Pick(FRAME_CMD_EXIT));
}

TEST_F(FrameCommandsTest, RegistryItemsAndEditorHandlersComeBeforeTheTable) {
  g_itemCalls = g_editorCommands = 0;
  AddMenuItem(0, 7, false, "Counter", "Tools", &CountingItem);
  EXPECT_TRUE(Pick(kFirstMenuItemId));
  EXPECT_EQ(g_itemCalls, 1);
  AddEditorCommandHandler(FRAME_CMD_PLAY, 0, "Play", "Game", &TakesPlay);
  MakeScene("level");
  EXPECT_TRUE(Pick(FRAME_CMD_PLAY));
  EXPECT_EQ(g_editorCommands, 1);
  EXPECT_FALSE(GamePlaying);
  // Ids nothing knows do nothing.
  EXPECT_FALSE(RunFrameCommand(40999));
  EXPECT_TRUE(Pick(40999));
}

TEST_F(FrameCommandsTest, LightMapMenuCommandsRunTheEditorsCommands) {
  const std::pair<int, const char*> cases[] = {{FRAME_CMD_CREATE_LIGHTMAPS, "0 lightmaps were created"},
                                               {FRAME_CMD_INIT_LIGHTMAPS, "0 lightmaps were initialized"},
                                               {FRAME_CMD_UPDATE_LIGHTMAPS, "0 lightmaps were updated"},
                                               {FRAME_CMD_SAVE_LIGHTMAPS, "0 lightmaps were saved"}};
  for (const auto& [id, line] : cases) {
    EXPECT_TRUE(Pick(id));
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

TEST_F(FrameCommandsTest, ControlHSwitchesFullscreenBothWaysAndHAloneDoesNothing) {
  Key(kScanH, false);
  EXPECT_FALSE(Fullscreen());
  Key(kScanH, true);
  EXPECT_TRUE(Fullscreen());
  Key(kScanJ, true);
  EXPECT_TRUE(Fullscreen());
  Key(kScanH, true);
  EXPECT_FALSE(Fullscreen());
}

TEST_F(FrameCommandsTest, RecentThreeLoadsTheThirdRecentFileAndAGoneKeyDoesNothing) {
  WriteSceneFile("levels/three.scene", "three");
  editorSettings.SetString("recent_file3", "levels/three.scene");
  EXPECT_TRUE(Pick(FRAME_CMD_RECENT_FIRST + 2));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "three");
  EXPECT_STREQ(GetCurrentScenePath(), "levels/three.scene");
  // "recent_file5" is not there: no open dialog (the answerer would fail the
  // test on one), and the scene stays.
  EXPECT_TRUE(Pick(FRAME_CMD_RECENT_FIRST + 4));
  EXPECT_STREQ(SceneRoot->GetName(), "three");
}

TEST_F(FrameCommandsTest, PlayFileCancelledKeepsTheSceneAndPlaysNothing) {
  MakeScene("level");
  dialogs.Expect(-1);  // the open dialog is cancelled
  EXPECT_TRUE(Pick(FRAME_CMD_PLAY_FILE));
  EXPECT_TRUE(fileSystem->Exists("standalone.scene"));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "level");
  EXPECT_FALSE(GamePlaying);
  EXPECT_EQ(watcher->Count("start"), 0);
  // Chosen, the file plays from its start.
  WriteSceneFile("levels/two.scene", "two");
  dialogs.Expect(0, temp.Path("levels/two.scene"));
  EXPECT_TRUE(Pick(FRAME_CMD_PLAY_FILE));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "two");
  EXPECT_TRUE(GamePlaying);
  EXPECT_EQ(watcher->Count("start"), 1);
  // While playing it does nothing (no dialog).
  EXPECT_TRUE(Pick(FRAME_CMD_PLAY_FILE));
}

TEST_F(FrameCommandsTest, NewEmptiesTheCurrentPathAndStopsPlaying) {
  WriteSceneFile("levels/one.scene", "one");
  ASSERT_TRUE(LoadScene("levels/one.scene", SCENE_LOAD_COMMAND));
  GamePlaying = true;
  EXPECT_TRUE(Pick(FRAME_CMD_NEW));
  EXPECT_FALSE(GamePlaying);
  EXPECT_STREQ(GetCurrentScenePath(), "");
}

TEST_F(FrameCommandsTest, ChangeResourcePathKeepsTheChosenFolderInTheEditorSettings) {
  temp.Write("other/config.txt", "");
  dialogs.Expect(0, temp.Path("other"));
  EXPECT_TRUE(Pick(FRAME_CMD_CHANGE_RESOURCE_PATH));
  EXPECT_EQ(std::string(editorSettings.GetString("resource_path")), temp.Path("other") + "\\");
  EXPECT_EQ(std::string(fileSystem->GetBasePath()), temp.Path("other") + "/");
  // Cancelled, nothing changes.
  dialogs.Expect(-1);
  EXPECT_TRUE(Pick(FRAME_CMD_CHANGE_RESOURCE_PATH));
  EXPECT_EQ(std::string(fileSystem->GetBasePath()), temp.Path("other") + "/");
}

TEST_F(FrameCommandsTest, DroppedFilesBecomeSpritesUnderTheRootOrAreIgnored) {
  RegisterSceneClasses();
  Node* root = MakeScene("level", nullptr);
  int children = root->GetNumChildren();
  EXPECT_FALSE(EditorDropFiles("sounds/bell.wav", 10, 10));
  EXPECT_EQ(root->GetNumChildren(), children);
  EXPECT_EQ(watcher->Count("selectnode"), 0);
  temp.Write("pictures/face.png", "not really a picture");
  // Nothing is under the cursor (no camera): the root takes it, at the origin.
  EXPECT_TRUE(EditorDropFiles("pictures/face.png", 10, 10));
  ASSERT_EQ(root->GetNumChildren(), children + 1);
  Pivot* sprite = nullptr;
  for (int i = 0; i < root->GetNumChildren(); ++i)
    if (root->GetChild(i)->CastToClass(Sprite::ClassRecord)) sprite = static_cast<Pivot*>(root->GetChild(i));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetWorldPos(), float3());
  EXPECT_EQ(watcher->Count("selectnode"), 1);
}

TEST(DropOrientation, ANormalWithoutDirectionGivesTheIdentity) {
  struct Case {
    float3 normal;
    bool identity;
  };
  const float nan = std::nanf("");
  const float infinity = INFINITY;
  const Case cases[] = {
      {float3(0, 0, 0), true},
      {float3(nan, 0, 1), true},
      {float3(infinity, 0, 0), true},
      {float3(0, 0, 1), true},
      {float3(0, 1, 0), false},
      {float3(0, 0, -2), false},
  };
  for (const Case& c : cases) {
    quaternion q = DropOrientation(c.normal);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_EQ(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1, c.identity) << c.normal.x << c.normal.y << c.normal.z;
  }
}
