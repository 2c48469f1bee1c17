// The recent-files list, the window title, the kind folders and the modal
// bracket, over the scene-command fixture's stores and platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorState.h"
#include "app/SceneCommands.h"
#include "common/LogRecorder.h"
#include "core/SettingsStores.h"
#include "scene/KindFolders.h"

namespace {

class EditorStateTest : public SceneCommandsTest {
 protected:
  // The values of "recent_file1" .. "recent_file9"; "-" for a missing key.
  std::string RecentList() {
    std::string list;
    for (int place = 1; place <= 9; ++place) {
      std::string key = "recent_file" + std::to_string(place);
      if (place > 1) list += ' ';
      list += editorSettings.HasKey(key.c_str()) ? editorSettings.GetString(key.c_str()) : "-";
    }
    return list;
  }
};

}  // namespace

TEST_F(EditorStateTest, AddRecentFileMovesThePathToTheTop) {
  struct Case {
    const char* name;
    const char* places;  // "recent_files", null: missing
    std::vector<const char*> entries;  // from place 1; null: missing key
    const char* added;
    const char* expected;
    const char* placesAfter;
  };
  const Case cases[] = {
      {"already first", nullptr, {"a", "b", "c"}, "a", "a b c - - - - - -", nullptr},
      {"new path drops the last", nullptr, {"a", "b", "c"}, "d", "d a b - - - - - -", nullptr},
      {"from the middle", nullptr, {"a", "b", "c"}, "b", "b a c - - - - - -", nullptr},
      {"compared with case", nullptr, {"a", "B", "c"}, "b", "b a B - - - - - -", nullptr},
      {"a gap ends the search", nullptr, {"a", nullptr, "c"}, "d", "d a c - - - - - -", nullptr},
      {"more places", "5", {"a", "b", "c", "d", "e"}, "f", "f a b c d - - - -", "5"},
      {"above nine is nine", "12", {"a", "b"}, "c", "c a b - - - - - -", "9"},
      {"one place", "1", {"a", "b"}, "c", "c b - - - - - - -", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editorSettings.Clear();
    if (c.places) editorSettings.SetString("recent_files", c.places);
    for (size_t i = 0; i < c.entries.size(); ++i)
      if (c.entries[i]) editorSettings.SetString(("recent_file" + std::to_string(i + 1)).c_str(), c.entries[i]);
    AddRecentFile(c.added);
    EXPECT_EQ(RecentList(), c.expected);
    if (c.placesAfter)
      EXPECT_STREQ(editorSettings.GetString("recent_files"), c.placesAfter);
    else
      EXPECT_FALSE(editorSettings.HasKey("recent_files"));
  }
}

TEST_F(EditorStateTest, AddRecentFileTakesAPathFromTheListItself) {
  editorSettings.SetString("recent_file1", "a");
  editorSettings.SetString("recent_file2", "b");
  AddRecentFile(editorSettings.GetString("recent_file2"));
  EXPECT_EQ(RecentList(), "b a - - - - - - -");
}

TEST_F(EditorStateTest, WithoutEditorSettingsNothingIsRememberedOrRead) {
  EditorSettingsStore = nullptr;
  AddRecentFile("a.scene");
  SetKindFolder("scene", "levels/");
  EXPECT_EQ(GetKindFolder("scene"), fileSystem->GetBasePath());
  EXPECT_EQ(editorSettings.GetCount(), 0);
}

TEST_F(EditorStateTest, KindFoldersLiveInTheEditorSettingsAndResolveThroughTheFileSystem) {
  SetKindFolder("mesh", "models/");
  EXPECT_STREQ(editorSettings.GetString("mesh_folder"), "models/");
  EXPECT_EQ(GetKindFolder("mesh"), std::string(fileSystem->GetBasePath()) + "models/");
  editorSettings.SetString("bmp_folder", "/abs/pictures/");
  EXPECT_EQ(GetKindFolder("bmp"), "/abs/pictures/");
}

TEST_F(EditorStateTest, TheTitleShowsTheScenePathAndTheModifiedMark) {
  UpdateWindowTitle();
  EXPECT_EQ(windows.windowTitle, "Kavel");
  MakeScene("root");
  ASSERT_TRUE(SaveScene("level.scene", SCENE_SAVE_SET_CURRENT_PATH));
  EXPECT_EQ(windows.windowTitle, "Kavel (level.scene)");
  InstallUndoManager(true);
  UpdateWindowTitle();
  EXPECT_EQ(windows.windowTitle, "Kavel (level.scene)*");
  GlobalPlatform = nullptr;
  UpdateWindowTitle();
  GlobalPlatform = &platform;
}

TEST_F(EditorStateTest, ModalDialogsNestAndAnUnmatchedEndIsLogged) {
  BeginModalDialog();
  BeginModalDialog();
  EXPECT_EQ(GetModalDialogDepth(), 2);
  EndModalDialog();
  EndModalDialog();
  LogRecorder log;
  EndModalDialog();
  EXPECT_EQ(GetModalDialogDepth(), 0);
  EXPECT_TRUE(log.Contains("no modal dialog is open"));
}
