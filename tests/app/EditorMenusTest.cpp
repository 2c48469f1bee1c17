// The menu-item registry, the toolbar model it builds, the main menu's states
// and recent files, and the player items' handler, over the scene-command
// fixture's stores, file system and platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/PlayerMenu.h"
#include "app/SceneClasses.h"
#include "app/SceneCommands.h"
#include "app/Toolbar.h"
#include "core/FileSystem.h"
#include "devicenodes/SoundLayer.h"
#include "scene/SceneGlobals.h"

namespace {

// A platform that offers the editor's interface and keeps its layout.
class EditorPlatform : public LinuxPlatform {
 public:
  using LinuxPlatform::LinuxPlatform;
  uint32_t GetCapabilities() override { return LinuxPlatform::GetCapabilities() | PLATFORM_CAPS_EDITOR_UI; }
  bool IsEditorLayout() override { return editorLayout; }
  void SetEditorLayout(bool value) override { editorLayout = value; }
  bool editorLayout = false;
};

// Every call a handler gets, as "code/query".
std::vector<std::string> g_calls;
bool g_answer = false;
bool RecordingHandler(int code, int query) {
  g_calls.push_back(std::to_string(code) + "/" + std::to_string(query));
  return g_answer;
}

class EditorMenusTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    GlobalPlatform = &editor;
    config.SetBool("standalone", false);
    g_calls.clear();
    g_answer = false;
  }
  void TearDown() override {
    GlobalPlatform = &platform;
    SceneCommandsTest::TearDown();
  }

  // The toolbar as "picture:id:style" per button, "|" for a separator.
  std::string Bar() {
    std::string bar;
    for (const ToolbarButton& button : editor.GetToolbarModel().GetButtons()) {
      if (!bar.empty()) bar += ' ';
      if (button.style == TOOLBAR_STYLE_SEPARATOR)
        bar += '|';
      else
        bar += std::to_string(button.picture) + ':' + std::to_string(button.commandId) + ':' +
               std::to_string(button.style);
    }
    return bar;
  }

  // The File menu's texts from the first recent place on, with their ids.
  std::string RecentItems() {
    std::string items;
    const PopupMenuItem& file = GetMainMenu()->subItems.at(0);
    for (size_t i = 10; i < file.subItems.size(); ++i)
      items += (items.empty() ? "" : " ") + file.subItems[i].text + "=" + std::to_string(file.subItems[i].id);
    return items;
  }

  EditorPlatform editor{windows};
};

}  // namespace

TEST_F(EditorMenusTest, AnEditorRunRegistersTheSevenPlayerItemsAndItsSaveSaves) {
  ASSERT_TRUE(StartEditorMenus());
  const char* names[] = {"Save", "Play", "Stop", "Pause", "Fast forward", "Editor view", "Fullscreen view"};
  ASSERT_EQ(GetMenuItemCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(GetMenuItemName(41000 + i), names[i]);  // the tooltip
    EXPECT_EQ(GetMenuItem(i)->handler, &PlayerMenuCommand);
  }
  EXPECT_EQ(FastForwardMenuItem, 4);
  EXPECT_NE(GetMainMenu(), nullptr);
  EXPECT_EQ(Bar(), "0:41000:0 | | 4:41001:2 5:41002:0 6:41003:2 18:41004:0 | 13:41005:2 40:41006:2 | | | |");
  EXPECT_EQ(editor.GetToolbarModel().GetBitmapId(), kToolbarBitmapId);

  // The classes' items follow the player items.
  RegisterSceneClasses();
  EXPECT_STREQ(GetMenuItemName(41007), "Sound layer");
  EXPECT_STREQ(GetMenuItemName(41008), "Toggle sound");

  WriteSceneFile("levels/one.scene", "one");
  ASSERT_TRUE(LoadScene("levels/one.scene", SCENE_LOAD_COMMAND));
  ASSERT_TRUE(fileSystem->DeleteFile("levels/one.scene"));
  EXPECT_TRUE(DispatchMenuItem(41000));
  EXPECT_TRUE(fileSystem->Exists("levels/one.scene"));
}

TEST_F(EditorMenusTest, WithoutMenusStartUpRegistersNothing) {
  struct Case {
    const char* name;
    bool standalone, fullscreen, editorPlatform;
  };
  const Case cases[] = {
      {"standalone", true, false, true},
      {"fullscreen", false, true, true},
      {"no editor interface", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.SetBool("standalone", c.standalone);
    config.SetBool("fullscreen", c.fullscreen);
    GlobalPlatform = c.editorPlatform ? static_cast<Platform*>(&editor) : &platform;
    EXPECT_FALSE(StartEditorMenus());
    EXPECT_EQ(GetMenuItemCount(), 0);
    EXPECT_EQ(GetMainMenu(), nullptr);
    EXPECT_EQ(FastForwardMenuItem, -1);
  }
  GlobalPlatform = &editor;
  RegisterSceneClasses();
  EXPECT_STREQ(GetMenuItemName(41000), "Sound layer");
  EXPECT_STREQ(GetMenuItem(0)->menu.c_str(), "Layer");
  EXPECT_EQ(GetMenuItem(0)->image, 28);
  EXPECT_STREQ(GetMenuItemName(41001), "Toggle sound");
}

TEST_F(EditorMenusTest, CommandIdsNameItemsFrom41000AndSmallIdsAsIndices) {
  for (int code = 0; code < 7; ++code) AddMenuItem(code, 100 + code, false, "x", "File", &RecordingHandler);
  AddMenuItem(0, 999, false, "no handler", "File", nullptr);
  g_answer = true;
  struct Case {
    int id;
    bool dispatched;
    const char* call;  // null: the handler is not called
  };
  const Case cases[] = {
      {41000, true, "100/0"}, {41006, true, "106/0"}, {3, true, "103/0"},  {-1, false, nullptr},
      {8, false, nullptr},    {41008, false, nullptr}, {41007, false, nullptr},  // the item without a handler
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    g_calls.clear();
    EXPECT_EQ(DispatchMenuItem(c.id), c.dispatched);
    EXPECT_EQ(g_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  EXPECT_STREQ(GetMenuItemName(41007), "no handler");
  EXPECT_STREQ(GetMenuItemName(7), "no handler");
  EXPECT_STREQ(GetMenuItemName(8), "");
  EXPECT_STREQ(GetMenuItemName(-1), "");
  g_answer = false;
  EXPECT_FALSE(DispatchMenuItem(41000));  // the handler's answer
}

TEST_F(EditorMenusTest, NamesAreCopied) {
  {
    std::string name = "Built " + std::to_string(42);
    std::string menu = "Tools";
    AddMenuItem(1, 0, true, name.c_str(), menu.c_str(), nullptr);
    name.assign(64, 'x');
    menu = "File";
  }
  EXPECT_STREQ(GetMenuItemName(41000), "Built 42");
  EXPECT_EQ(GetMenuItem(0)->menu, "Tools");
}

TEST_F(EditorMenusTest, TheToolbarTakesTheGroupsInTheirOrder) {
  BuildMenuBar();
  EXPECT_EQ(Bar(), "| | | | | | |");  // seven empty groups

  AddMenuItem(1, 0, true, "tool", "Tools", nullptr);
  AddMenuItem(2, 0, false, "nowhere", "Extras", nullptr);  // no group: no button
  AddMenuItem(3, 0, false, "camera", "camera", nullptr);   // groups match without case
  AddMenuItem(4, 0, true, "edit", "Edit", nullptr);
  AddMenuItem(5, 0, false, "file", "File", nullptr);
  AddMenuItem(6, 0, true, "tool 2", "Tools", nullptr);
  BuildMenuBar();
  EXPECT_EQ(Bar(), "5:41004:0 | 4:41003:2 | | | 3:41002:0 | | 1:41000:2 6:41005:2 |");
  g_calls.clear();
  AddMenuItem(7, 0, false, "late", "File", nullptr);
  EXPECT_EQ(editor.GetToolbarModel().Find(41006), nullptr);  // until the next build
  EXPECT_STREQ(GetMenuItemName(41001), "nowhere");
}

TEST_F(EditorMenusTest, HandlersSetTheButtonStatesAndAPushButtonIsPressedOnlyWhileHeld) {
  AddMenuItem(0, 7, true, "check", "Game", &RecordingHandler);
  AddMenuItem(1, 8, false, "push", "Game", &RecordingHandler);
  AddMenuItem(2, 9, false, "unhandled", "Game", nullptr);
  g_answer = true;
  BuildMenuBar();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"7/1", "7/2", "8/1", "8/2"}));
  ToolbarModel& toolbar = editor.GetToolbarModel();
  EXPECT_TRUE(toolbar.IsEnabled(41000));
  EXPECT_TRUE(IsMenuItemChecked(0));
  EXPECT_TRUE(IsMenuItemChecked(1));  // a push button the handler calls checked

  g_answer = false;
  RefreshToolbarStates();
  EXPECT_FALSE(toolbar.IsEnabled(41000));
  EXPECT_FALSE(IsMenuItemChecked(0));
  EXPECT_FALSE(toolbar.Hold(41001, true));  // disabled: cannot be held
  EXPECT_TRUE(toolbar.IsEnabled(41002));    // left as it was built

  EXPECT_TRUE(toolbar.Hold(41002, true));
  EXPECT_TRUE(IsMenuItemChecked(2));
  EXPECT_TRUE(toolbar.Hold(41002, false));
  EXPECT_FALSE(IsMenuItemChecked(2));
  EXPECT_FALSE(IsMenuItemChecked(-1));
  EXPECT_FALSE(IsMenuItemChecked(3));

  ClearMenuItems();
  EXPECT_EQ(GetMenuItemCount(), 0);
  EXPECT_STREQ(GetMenuItemName(41000), "");
}

// Each code's answers to queries 1 (enabled) and 2 (checked) as two letters,
// over no scene, a scene, a game playing and a game paused.
TEST_F(EditorMenusTest, PlayerMenuCommandAnswersByTheGameState) {
  struct Case {
    int code;
    const char* answers[4];
  };
  const Case cases[] = {
      {PLAYER_MENU_SAVE, {"--", "y-", "--", "--"}},
      {PLAYER_MENU_PLAY, {"y-", "y-", "yy", "yy"}},
      {PLAYER_MENU_STOP, {"--", "--", "y-", "y-"}},
      {PLAYER_MENU_PAUSE, {"--", "--", "y-", "yy"}},
      {PLAYER_MENU_FAST_FORWARD, {"--", "--", "y-", "y-"}},
      {PLAYER_MENU_EDITOR_VIEW, {"y-", "y-", "y-", "y-"}},
      {PLAYER_MENU_FULLSCREEN_VIEW, {"y-", "y-", "y-", "y-"}},
      {40027, {"--", "--", "--", "--"}},
  };
  for (int state = 0; state < 4; ++state) {
    if (state == 1) MakeScene("scene");
    GamePlaying = state >= 2;
    GamePaused = state == 3;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "code " << c.code << " state " << state);
      std::string answers = std::string(PlayerMenuCommand(c.code, 1) ? "y" : "-") +
                            (PlayerMenuCommand(c.code, 2) ? "y" : "-");
      EXPECT_EQ(answers, c.answers[state]);
    }
  }
  EXPECT_FALSE(PlayerMenuCommand(PLAYER_MENU_SAVE, 3));
  GamePlaying = GamePaused = false;
}

TEST_F(EditorMenusTest, PlayerMenuCommandExecutesTheToggles) {
  EXPECT_FALSE(PlayerMenuCommand(PLAYER_MENU_FAST_FORWARD, 0));
  EXPECT_FALSE(PlayerMenuCommand(40027, 0));

  // Pause flips the paused flag only while a game plays.
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_PAUSE, 0));
  EXPECT_FALSE(GamePaused);
  GamePlaying = true;
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_PAUSE, 0));
  EXPECT_TRUE(GamePaused);
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_PAUSE, 2));
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_PAUSE, 0));
  EXPECT_FALSE(GamePaused);
  GamePlaying = false;

  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_EDITOR_VIEW, 0));
  EXPECT_TRUE(editor.editorLayout);
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_EDITOR_VIEW, 2));
  ToggleEditorView();
  EXPECT_FALSE(editor.editorLayout);
  GlobalPlatform = &platform;  // no editor interface: the layout stays
  ToggleEditorView();
  GlobalPlatform = &editor;

  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_FULLSCREEN_VIEW, 0));
  EXPECT_TRUE(editor.TestStateFlags(PLATFORM_STATE_FULLSCREEN));
  EXPECT_TRUE(PlayerMenuCommand(PLAYER_MENU_FULLSCREEN_VIEW, 2));
  ToggleFullscreenView();
  EXPECT_FALSE(editor.TestStateFlags(PLATFORM_STATE_FULLSCREEN));
  GlobalPlatform = nullptr;
  EXPECT_FALSE(PlayerMenuCommand(PLAYER_MENU_FULLSCREEN_VIEW, 2));
  EXPECT_FALSE(PlayerMenuCommand(PLAYER_MENU_EDITOR_VIEW, 2));
  GlobalPlatform = &editor;
}

// Each id's state as "e" enabled, "g" grayed, plus "c" when checked.
TEST_F(EditorMenusTest, TheMainMenuFollowsTheGameState) {
  LoadMainMenu();
  const int ids[] = {40013, 40024, 40014, 40021, 40002, 40104, 40080, 40044, 40007, 40012, 40010, 40011, 40043};
  const char* expected[4] = {
      "g g g g e e e e g g g g e",   // no scene
      "e e g g e e e e e e g g e",   // a scene
      "g g e e g g g g g g g g g",   // playing
      "g g e ec g g g g g g g g g",  // paused
  };
  for (int state = 0; state < 4; ++state) {
    SCOPED_TRACE(state);
    if (state == 1) MakeScene("scene");
    GamePlaying = state >= 2;
    GamePaused = state == 3;
    RefreshEditorMenus();
    std::string states;
    for (int id : ids) {
      PopupMenuItem* item = FindMainMenuItem(id);
      ASSERT_NE(item, nullptr) << id;
      if (!states.empty()) states += ' ';
      states += std::string(item->disabled ? "g" : "e") + (item->checked ? "c" : "");
    }
    EXPECT_EQ(states, expected[state]);
  }
  GamePlaying = GamePaused = false;
  EXPECT_EQ(FindMainMenuItem(40082)->text, "About");
  EXPECT_EQ(FindMainMenuItem(40130)->text, "640 x 380");
  EXPECT_EQ(FindMainMenuItem(99999), nullptr);
}

TEST_F(EditorMenusTest, RecentFilesFollowTheFileMenu) {
  LoadMainMenu();
  ASSERT_EQ(GetMainMenu()->subItems[0].subItems.size(), 10u);
  EXPECT_EQ(GetMainMenu()->subItems[0].subItems[8].text, "Exit");
  struct Case {
    const char* name;
    const char* count;  // "recent_files"; null: missing
    std::vector<const char*> files;  // from place 1; null: missing key
    const char* expected;
    const char* countAfter;
  };
  const std::vector<const char*> twelve = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  const Case cases[] = {
      {"twelve is nine", "12", twelve, "9=40094 8=40093 7=40092 6=40091 5=40090 4=40089 3=40088 2=40087 1=40086",
       "9"},
      {"no count looks at three", nullptr, {"a", "b", "c", "d"}, "c=40088 b=40087 a=40086", nullptr},
      {"a gap at two", nullptr, {"a", nullptr, "c"}, "a=40086", nullptr},
      {"none stored", nullptr, {}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editorSettings.Clear();
    if (c.count) editorSettings.SetString("recent_files", c.count);
    for (size_t i = 0; i < c.files.size(); ++i)
      if (c.files[i]) editorSettings.SetString(("recent_file" + std::to_string(i + 1)).c_str(), c.files[i]);
    RefreshEditorMenus();
    RefreshEditorMenus();  // a second refresh replaces the items
    EXPECT_EQ(RecentItems(), c.expected);
    if (c.countAfter) {
      EXPECT_STREQ(editorSettings.GetString("recent_files"), c.countAfter);
    }
  }
}

TEST_F(EditorMenusTest, TheSoundLayerItemsToggleTheLayer) {
  RegisterSceneClasses();
  ASSERT_STREQ(GetMenuItemName(0), "Sound layer");
  EXPECT_FALSE(DispatchMenuItem(41000));  // no sound layer yet
  auto* layer = static_cast<SoundLayer*>(SoundLayer::ClassRecord->CreateInstance());
  ASSERT_EQ(SoundLayer::GetGlobal(), layer);
  RefreshToolbarStates();
  EXPECT_TRUE(IsMenuItemChecked(0));
  EXPECT_TRUE(DispatchMenuItem(41000));
  EXPECT_FALSE(layer->HasFlag(NODE_ENABLED));
  RefreshToolbarStates();
  EXPECT_FALSE(IsMenuItemChecked(0));
  layer->Destroy();
}
