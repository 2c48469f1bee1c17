// The editor as a game maker uses it, started as the program's --editor does
// on a game folder over the scripted window system: the "autorun" scene opens
// for editing, Play, Pause and Stop move the menus and the toolbar through the
// states of the scene commands, and a game that ends itself by switching its
// scene root off returns to the editor instead of closing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "GameFolderFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/FrameCommands.h"
#include "app/MainLoop.h"
#include "app/PlayerMenu.h"
#include "app/SceneCommands.h"
#include "app/Toolbar.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "devices/KeyboardDevice.h"
#include "devices/MouseDevice.h"
#include "platform/WindowEvent.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

// A game that ends on its third frame of play: its script switches the scene
// root off, as a finished round does.
constexpr const char* kEnderScript =
    "persist Node level\n"
    "int frames\n"
    "\n"
    "void update(float t)\n"
    "{\n"
    "  frames++\n"
    "  if (frames == 3)\n"
    "    level.SetEnabled(false)\n"
    "}\n";

constexpr const char* kLevelScene =
    "version = 41\nidsystem = 0\n"
    "obj1 {\n\tclass = \"Folder\"\n\tname = \"Level\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n}\n"
    "obj2 {\n\tclass = \"Script_ender\"\n\tname = \"Ender\"\n\tparent = 1\n\tprev = 0\n\tflags = 1\n"
    "\tscriptfile = \"ender.script\"\n\tlevel = 1\n}\n";

// Main menu ids the state rules name, and the toolbar's player items by index.
enum : int {
  kLoad = 40002, kRecover = 40104, kDeploy = 40080, kPlayFile = 40044, kSave = 40007, kSaveAs = 40012,
  kPlay = 40013, kPlayStandalone = 40024, kStop = 40014, kPause = 40021,
};
enum : int { kToolSave = 0, kToolPlay = 1, kToolStop = 2, kToolPause = 3, kToolFastForward = 4 };

class EditorSessionTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    temp.Write("ender.script", kEnderScript);
    temp.Write("level.scene", kLevelScene);
    temp.Write("config.txt", "autorun = \"level.scene\"\n");
    editor = true;
  }

  bool Frame() {
    backend.AdvanceSeconds(0.02);
    return MainLoop();
  }

  // "1" enabled, "0" greyed, "v" enabled and checked, per menu item in the
  // order of the rules; then the toolbar's player items the same way.
  static std::string ItemStates() {
    std::string states;
    for (int id : {kLoad, kRecover, kDeploy, kPlayFile, kSave, kSaveAs, kPlay, kPlayStandalone, kStop, kPause}) {
      const PopupMenuItem* item = FindMainMenuItem(id);
      if (!item) return "no item " + std::to_string(id);
      states += item->disabled ? '0' : item->checked ? 'v' : '1';
    }
    states += ' ';
    const ToolbarModel& toolbar = GlobalPlatform->GetToolbarModel();
    for (int index : {kToolSave, kToolPlay, kToolStop, kToolPause, kToolFastForward}) {
      const ToolbarButton* button = toolbar.Find(kFirstMenuItemId + index);
      if (!button) return "no button " + std::to_string(index);
      bool enabled = button->state & TOOLBAR_STATE_ENABLED, checked = button->state & TOOLBAR_STATE_CHECKED;
      states += !enabled ? (checked ? 'c' : '0') : checked ? 'v' : '1';
    }
    return states;
  }
};

}  // namespace

TEST_F(EditorSessionTest, TheAutorunSceneOpensForEditingAndTheGamesEndReturnsToTheEditor) {
  // Menus: Load... Recover Deploy Play... Save SaveAs Play PlayStandalone Stop Pause;
  // toolbar: Save Play Stop Pause FastForward.
  constexpr const char* kEditing = "1111111100 11000";
  constexpr const char* kPlaying = "0000000011 0v111";
  constexpr const char* kPaused = "000000001v 0v1v1";
  constexpr const char* kNoScene = "1111000000 01000";

  ASSERT_TRUE(Start());
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "Level");
  EXPECT_FALSE(GamePlaying);
  EXPECT_STREQ(GetCurrentScenePath(), "level.scene");
  EXPECT_EQ(ItemStates(), kEditing);
  // Editing runs no game: the script's update does not run, the root stays on.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame());
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_TRUE(SceneRoot->HasFlag(NODE_ENABLED));

  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + kToolPlay));
  EXPECT_TRUE(GamePlaying);
  EXPECT_EQ(ItemStates(), kPlaying);
  ASSERT_TRUE(RunFrameCommand(kPause));
  EXPECT_EQ(ItemStates(), kPaused);
  // Paused, the game's update does not run either.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
  ASSERT_NE(SceneRoot, nullptr);
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + kToolPause));
  EXPECT_EQ(ItemStates(), kPlaying);

  // The game switches its root off on its third frame; the editor stops it
  // the frame after and keeps running.
  int frames = 0;
  while (GamePlaying && frames < 10) {
    ASSERT_TRUE(Frame());
    ++frames;
  }
  EXPECT_EQ(frames, 4);
  EXPECT_FALSE(GamePlaying);
  EXPECT_FALSE(GamePaused);
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_EQ(ItemStates(), kNoScene);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame());

  // The way back: the scene loads again from the menu's recent files, and
  // the toolbar's Stop ends a game the same way.
  ASSERT_TRUE(RunFrameCommand(40086));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_EQ(ItemStates(), kEditing);
  ASSERT_TRUE(RunFrameCommand(kPlay));
  EXPECT_EQ(ItemStates(), kPlaying);
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + kToolStop));
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_EQ(ItemStates(), kNoScene);
}

// The player keeps the rule of a game: a root switched off ends the program.
TEST_F(EditorSessionTest, ThePlayerEndsWhenTheGameSwitchesItsRootOff) {
  editor = false;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(GamePlaying);
  int frames = 0;
  while (Frame() && frames < 10) ++frames;
  EXPECT_EQ(frames, 3);
  EXPECT_NE(SceneRoot, nullptr);
}

// A key tapped and a button clicked between two frames, both within one
// frame's time, reach the devices: the key is pressed in one frame and
// released in the next, the click is pressed, released and clicked in one.
TEST_F(EditorSessionTest, TapsAndClicksShorterThanAFrameReachTheDevices) {
  constexpr uint8_t kScanCodeEscape = 0x01;
  ASSERT_TRUE(Start());
  ASSERT_NE(GlobalKeyboard, nullptr);
  ASSERT_NE(GlobalMouse, nullptr);
  auto pollFrame = [this] {
    GlobalKeyboard->EndFrame();
    GlobalMouse->EndFrame();
    ASSERT_TRUE(platform->PumpMessages());
    GlobalKeyboard->Poll();
    GlobalMouse->Poll();
  };
  pollFrame();
  platform::WindowEvent key;
  key.type = platform::WindowEventType::KeyDown;
  key.scanCode = kScanCodeEscape;
  backend.QueueEvent(key);
  key.type = platform::WindowEventType::KeyUp;
  backend.QueueEvent(key);
  platform::WindowEvent click;
  click.type = platform::WindowEventType::Mouse;
  click.mouse.kind = platform::MouseMessageKind::LeftDown;
  backend.QueueEvent(click);
  click.mouse.kind = platform::MouseMessageKind::LeftUp;
  backend.QueueEvent(click);

  pollFrame();
  EXPECT_TRUE(GlobalKeyboard->IsKeyPressed(KEY_ESCAPE));
  EXPECT_TRUE(GlobalKeyboard->IsKeyDown(KEY_ESCAPE));
  EXPECT_FALSE(GlobalKeyboard->IsKeyReleased(KEY_ESCAPE));
  EXPECT_TRUE(GlobalMouse->IsButtonPressed(0, ""));
  EXPECT_TRUE(GlobalMouse->IsButtonReleased(0, ""));
  EXPECT_TRUE(GlobalMouse->IsClicked(0));
  EXPECT_FALSE(GlobalMouse->IsButtonDown(0, ""));

  pollFrame();
  EXPECT_FALSE(GlobalKeyboard->IsKeyPressed(KEY_ESCAPE));
  EXPECT_FALSE(GlobalKeyboard->IsKeyDown(KEY_ESCAPE));
  EXPECT_TRUE(GlobalKeyboard->IsKeyReleased(KEY_ESCAPE));
  EXPECT_FALSE(GlobalMouse->IsButtonPressed(0, ""));
  EXPECT_FALSE(GlobalMouse->IsClicked(0));

  pollFrame();
  EXPECT_FALSE(GlobalKeyboard->IsKeyReleased(KEY_ESCAPE));
}

namespace {

// A ball above nothing, a physics world stepping it, and two sweep-and-prune
// spaces: the first is the "Collision layer", the second the "Area layer".
constexpr const char* kPhysicsScene =
    "version = 41\nidsystem = 0\n"
    "obj1 {\n\tclass = \"Folder\"\n\tname = \"World\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n}\n"
    "obj2 {\n\tclass = \"PhysicsMaster\"\n\tname = \"Physics\"\n\tparent = 1\n\tprev = 0\n\tflags = 1\n"
    "\tcollisionspace = 3\n\tmethod = 1\n}\n"
    "obj3 {\n\tclass = \"CollisionSpaceSweepnPrune\"\n\tname = \"Space\"\n\tparent = 1\n\tprev = 2\n\tflags = 1\n"
    "\tmaxvolumes = 16\n}\n"
    "obj4 {\n\tclass = \"CollisionSpaceSweepnPrune\"\n\tname = \"Areas\"\n\tparent = 1\n\tprev = 3\n\tflags = 1\n"
    "\tmaxvolumes = 16\n}\n"
    "obj5 {\n\tclass = \"RigidBody\"\n\tname = \"Ball\"\n\tparent = 1\n\tprev = 4\n\tflags = 1\n"
    "\tpos = 0.000000,10.000000,0.000000\n\tstate = 2\n\tmass = 1.000000\n}\n"
    "obj6 {\n\tclass = \"CollisionSphere\"\n\tname = \"BallShape\"\n\tparent = 5\n\tprev = 0\n\tflags = 1\n"
    "\tradius = 0.500000\n}\n";

// The registry index of the item with that name; -1 for none.
int FindItem(const char* name) {
  for (int index = 0; index < GetMenuItemCount(); ++index)
    if (GetMenuItem(index)->item == name) return index;
  return -1;
}

}  // namespace

TEST_F(EditorSessionTest, TheClassItemsPausePhysicsStepItOnceAndShowTheLayers) {
  temp.Write("config.txt", "");
  temp.Write("physics.scene", kPhysicsScene);
  ASSERT_TRUE(Start());
  struct Expected {
    const char* name;
    const char* menu;
    int image, code;
    bool check;
  };
  const Expected items[] = {
      {"Collision layer", "Layer", 22, 0, true},
      {"Area layer", "Layer", 23, 1, true},
      {"Physics pause", "Game", 7, 0, true},
      {"Physics step", "Game", 8, 1, false},
  };
  int indices[4];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(items[i].name);
    indices[i] = FindItem(items[i].name);
    ASSERT_GE(indices[i], 0);
    const MenuItem& item = *GetMenuItem(indices[i]);
    EXPECT_EQ(item.menu, items[i].menu);
    EXPECT_EQ(item.image, items[i].image);
    EXPECT_EQ(item.code, items[i].code);
    EXPECT_EQ(item.checkStyle, items[i].check);
    ASSERT_NE(GlobalPlatform->GetToolbarModel().Find(kFirstMenuItemId + indices[i]), nullptr);
  }
  // Registered with their classes, in the class order: collision, then physics.
  EXPECT_EQ(indices[1], indices[0] + 1);
  EXPECT_LT(indices[1], indices[2]);
  EXPECT_EQ(indices[3], indices[2] + 1);
  auto toolState = [](int index) {
    return GlobalPlatform->GetToolbarModel().Find(kFirstMenuItemId + index)->state;
  };

  ASSERT_TRUE(LoadScene("physics.scene", SCENE_LOAD_COMMAND));
  ASSERT_NE(SceneRoot, nullptr);
  ASSERT_TRUE(RunFrameCommand(kPlay));
  platform->SetFixedFrameTime(0.02f);
  auto* ball = static_cast<Pivot*>(SceneRoot->FindByName("Ball"));
  ASSERT_NE(ball, nullptr);
  auto height = [ball] { return ball->GetWorldPos().y; };
  float start = height();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
  EXPECT_LT(height(), start);  // falling
  EXPECT_FALSE(toolState(indices[3]) & TOOLBAR_STATE_ENABLED);

  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[2]));
  EXPECT_TRUE(toolState(indices[2]) & TOOLBAR_STATE_CHECKED);
  EXPECT_TRUE(toolState(indices[3]) & TOOLBAR_STATE_ENABLED);
  float paused = height();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
  EXPECT_EQ(height(), paused);
  // One step, then the world stands again.
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[3]));
  ASSERT_TRUE(Frame());
  float stepped = height();
  EXPECT_LT(stepped, paused);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
  EXPECT_EQ(height(), stepped);
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[2]));
  EXPECT_FALSE(toolState(indices[2]) & TOOLBAR_STATE_CHECKED);
  ASSERT_TRUE(Frame());
  EXPECT_LT(height(), stepped);

  // The layer toggles flip the show_volumes bit of the first and the second space.
  CollisionSpaceSweepnPrune* first = CollisionSpaceSweepnPrune::GetLayerSpace(0);
  CollisionSpaceSweepnPrune* second = CollisionSpaceSweepnPrune::GetLayerSpace(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first->GetName(), "Space");
  EXPECT_STREQ(second->GetName(), "Areas");
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[0]));
  EXPECT_EQ(first->GetSpaceFlags() & CollisionSpaceSweepnPrune::SHOW_VOLUMES, CollisionSpaceSweepnPrune::SHOW_VOLUMES);
  EXPECT_EQ(second->GetSpaceFlags() & CollisionSpaceSweepnPrune::SHOW_VOLUMES, 0u);
  EXPECT_TRUE(toolState(indices[0]) & TOOLBAR_STATE_CHECKED);
  EXPECT_FALSE(toolState(indices[1]) & TOOLBAR_STATE_CHECKED);
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[1]));
  EXPECT_EQ(second->GetSpaceFlags() & CollisionSpaceSweepnPrune::SHOW_VOLUMES, CollisionSpaceSweepnPrune::SHOW_VOLUMES);
  ASSERT_TRUE(RunFrameCommand(kFirstMenuItemId + indices[0]));
  EXPECT_EQ(first->GetSpaceFlags() & CollisionSpaceSweepnPrune::SHOW_VOLUMES, 0u);
  EXPECT_FALSE(toolState(indices[0]) & TOOLBAR_STATE_CHECKED);
}

// Ctrl+S tapped within one frame saves the scene being edited.
TEST_F(EditorSessionTest, ACtrlSTapShorterThanAFrameSavesTheScene) {
  constexpr uint8_t kScanCodeLeftControl = 0x1D, kScanCodeS = 0x1F;
  ASSERT_TRUE(Start());
  ASSERT_NE(SceneRoot, nullptr);
  ASSERT_TRUE(std::filesystem::remove(temp.Path("level.scene")));
  for (auto [scanCode, down] : {std::pair{kScanCodeLeftControl, true}, std::pair{kScanCodeS, true},
                                std::pair{kScanCodeS, false}, std::pair{kScanCodeLeftControl, false}}) {
    platform::WindowEvent key;
    key.type = down ? platform::WindowEventType::KeyDown : platform::WindowEventType::KeyUp;
    key.scanCode = scanCode;
    key.control = scanCode == kScanCodeS;
    backend.QueueEvent(key);
  }
  ASSERT_TRUE(platform->PumpMessages());
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(std::filesystem::exists(temp.Path("level.scene")));
}
