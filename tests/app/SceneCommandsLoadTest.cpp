// Loading a scene: the game folder search and merge, the load flags, the open
// dialog and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorState.h"
#include "app/SceneCommands.h"
#include "common/LogRecorder.h"
#include "core/SettingsStores.h"
#include "resources/TextureAtlas.h"
#include "scene/SceneGlobals.h"

// Each case starts from a configuration that holds only width "640" and standalone true, so a
// count of 2 with no "base_dir" proves nothing was merged. The search walks up from the scene's
// folder and stops at the first folder that holds "game_cfg.txt". For "first match walking up",
// the scene g2/levels/sub/a.scene finds nothing in sub, then finds g2/levels/game_cfg.txt, so name
// becomes "inner" and g2/game_cfg.txt is never read.
TEST_F(SceneCommandsTest, TheGameFolderNearestAboveTheSceneMergesItsConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string scene;        // "@" in front: the absolute path of the rest
    const char* baseDir;      // null: no "base_dir" set
    const char* key;          // a key and the value the configuration then has
    const char* value;
  };
  // In "standalone survives" the file sets standalone to "false", yet the key keeps true, so the
  // merge leaves that key alone. In "scene without folder" the file lies in the base folder, which
  // is not searched.
  const Case cases[] = {
      {"two folders below",
       {{"g1/game_cfg.txt", "width = \"800\"\nname = \"one\"\n"}},
       "g1/levels/sub/a.scene", "g1/", "width", "800"},
      {"first match walking up",
       {{"g2/game_cfg.txt", "name = \"outer\"\n"}, {"g2/levels/game_cfg.txt", "name = \"inner\"\n"}},
       "g2/levels/sub/a.scene", "g2/levels/", "name", "inner"},
      {"no match", {}, "g3/levels/a.scene", nullptr, "width", "640"},
      // The base folder itself is never searched.
      {"scene without folder", {{"game_cfg.txt", "width = \"1\"\n"}}, "a.scene", nullptr, "width", "640"},
      {"standalone survives", {{"g5/game_cfg.txt", "standalone = \"false\"\n"}}, "g5/a.scene", "g5/", "standalone",
       "true"},
      {"absolute scene path", {{"g6/game_cfg.txt", "width = \"6\"\n"}}, "@g6/x/a.scene", "g6/", "width", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing between cases keeps keys merged by an earlier case out of the count checked below.
    config.Clear();
    config.SetString("width", "640");
    config.SetBool("standalone", true);
    // The files are deleted again at the end of each case, so a later case's walk cannot find
    // them.
    for (const auto& [file, text] : c.files) temp.Write(file, text);
    // An "@" scene is made absolute, yet "base_dir" is still expected relative, as "g6/".
    std::string scene = c.scene[0] == '@' ? temp.Path(c.scene.substr(1)) : c.scene;
    EXPECT_TRUE(LoadScene(scene.c_str(), SCENE_LOAD_COMMAND));
    if (c.baseDir) {
      EXPECT_STREQ(config.GetString("base_dir"), c.baseDir);
    } else {
      EXPECT_FALSE(config.HasKey("base_dir"));
      EXPECT_EQ(config.GetCount(), 2);
    }
    EXPECT_STREQ(config.GetString(c.key), c.value);
    // Deleting through fileSystem with the relative name reaches the same file that temp.Write
    // created.
    for (const auto& file : c.files) fileSystem->DeleteFile(file.first.c_str());
  }
}

// A folder named game_cfg.txt cannot be read as a file, yet its folder still counts as the game
// folder. "base_dir" is set and width keeps its value.
TEST_F(SceneCommandsTest, AnUnreadableGameConfigurationMergesNothingButSetsTheBaseFolder) {
  std::filesystem::create_directories(temp.Path("g/game_cfg.txt"));
  config.SetString("width", "640");
  EXPECT_TRUE(LoadScene("g/a.scene", SCENE_LOAD_COMMAND));
  EXPECT_STREQ(config.GetString("base_dir"), "g/");
  EXPECT_STREQ(config.GetString("width"), "640");
}

// The configuration's own file is given with other letter case, and the test expects it to count
// as the same file. Nothing is merged and no "base_dir" is set.
TEST_F(SceneCommandsTest, TheConfigurationsOwnFileIsNotMergedAgain) {
  temp.Write("g/game_cfg.txt", "width = \"800\"\n");
  config.SetFileName(temp.Path("g/Game_Cfg.txt").c_str());
  config.SetString("width", "640");
  EXPECT_TRUE(LoadScene("g/a.scene", SCENE_LOAD_COMMAND));
  EXPECT_FALSE(config.HasKey("base_dir"));
  EXPECT_STREQ(config.GetString("width"), "640");
}

// With no store at all, the load still succeeds and FindGameFolder still answers "g/", so the
// search itself does not need the store.
TEST_F(SceneCommandsTest, TheGameFolderSearchCopesWithoutAConfigurationStore) {
  temp.Write("g/game_cfg.txt", "width = \"800\"\n");
  ConfigurationStore = nullptr;
  WriteSceneFile("g/a.scene", "a");
  EXPECT_TRUE(LoadScene("g/a.scene", SCENE_LOAD_COMMAND));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_EQ(FindGameFolder("g/a.scene"), "g/");
}

// COMMAND makes the scene current, pushes it onto the recent list and logs. NEW_SCENE only logs.
// SET_CURRENT_PATH makes it current without a log line.
TEST_F(SceneCommandsTest, LoadFlagsDecideCurrentPathRecentFilesAndLog) {
  WriteSceneFile("levels/one.scene", "one");
  struct Case {
    int flags;
    bool becomesCurrent;
    bool logs;
  };
  const Case cases[] = {
      {SCENE_LOAD_COMMAND, true, true},
      {SCENE_LOAD_NEW_SCENE, false, true},
      {SCENE_LOAD_SET_CURRENT_PATH, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The reset clears the current path left by the previous case, so the "" expectation for
    // NEW_SCENE can hold.
    ResetSceneCommands();
    editorSettings.Clear();
    editorSettings.SetString("recent_file1", "old.scene");
    watcher->heard.clear();
    // Only window calls made after this point are compared.
    size_t callsBefore = windows.Calls().size();
    LogRecorder log;
    EXPECT_TRUE(LoadScene("levels/one.scene", c.flags));
    ASSERT_NE(SceneRoot, nullptr);
    EXPECT_STREQ(SceneRoot->GetName(), "one");
    EXPECT_EQ(watcher->Events(), "loaded");
    EXPECT_STREQ(GetCurrentScenePath(), c.becomesCurrent ? "levels/one.scene" : "");
    EXPECT_STREQ(editorSettings.GetString("recent_file1"), c.becomesCurrent ? "levels/one.scene" : "old.scene");
    // Becoming current moves "old.scene" from recent_file1 down to recent_file2.
    EXPECT_STREQ(editorSettings.GetString("recent_file2"), c.becomesCurrent ? "old.scene" : "");
    EXPECT_EQ(log.Contains("Scene 'levels/one.scene' loaded"), c.logs);
    std::string title = c.becomesCurrent ? "Kavel (levels/one.scene)" : "Kavel";
    std::vector<std::string> calls(windows.Calls().begin() + long(callsBefore), windows.Calls().end());
    // The load sets the title, and the menu refresh after it sets it again.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetWindowTitle " + title, "SetWindowTitle " + title, "FlashWindow"}));
  }
}

// one.scene is loaded first, so the checks can show that a failed load leaves its path and the
// recent list as they were. The root is still gone afterwards.
TEST_F(SceneCommandsTest, AFailedLoadKeepsThePreviousPathSendsNoLoadedAndSaysWhy) {
  WriteSceneFile("one.scene", "one");
  ASSERT_TRUE(LoadScene("one.scene", SCENE_LOAD_COMMAND));
  temp.Write("broken.scene", "this is no scene");
  struct Case {
    const char* file;
    const char* cause;
    bool reportsVersion;  // the reader shows its box on a text with no version
  };
  const Case cases[] = {
      {"missing.scene", "Scene 'missing.scene' could not be loaded: the file does not exist", false},
      {"broken.scene", "Scene 'broken.scene' could not be loaded: no scene could be read from the file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    watcher->heard.clear();
    // Answer 0 closes the box the reader shows for the broken file. The missing file shows no box.
    if (c.reportsVersion) dialogs.Expect(0);
    LogRecorder log;
    // The command ran, so it answers true.
    EXPECT_TRUE(LoadScene(c.file, SCENE_LOAD_COMMAND));
    // The previous scene was closed before the read failed, so no root is left.
    EXPECT_EQ(SceneRoot, nullptr);
    EXPECT_STREQ(GetCurrentScenePath(), "one.scene");
    EXPECT_EQ(watcher->Count("loaded"), 0);
    EXPECT_TRUE(log.Contains(c.cause));
    EXPECT_FALSE(log.Contains("' loaded"));
    EXPECT_STREQ(editorSettings.GetString("recent_file1"), "one.scene");
  }
}

// Both refusals answer false and leave the kept scene in place.
TEST_F(SceneCommandsTest, LoadIsRefusedBeforeAnythingChanges) {
  WriteSceneFile("other.scene", "other");
  MakeScene("kept");
  LogRecorder log;
  // 300 letters plus ".scene" make 306 characters, over the 259 limit.
  std::string tooLong = std::string(300, 'a') + ".scene";
  EXPECT_FALSE(LoadScene(tooLong.c_str(), SCENE_LOAD_COMMAND));
  EXPECT_TRUE(log.Contains("longer than 259"));
  ASSERT_NE(SceneRoot, nullptr);
  // A cancelled close question keeps the scene as well.
  InstallUndoManager(true);
  // Answer 2 is Cancel on the Yes#No#Cancel close question.
  dialogs.Expect(2);
  EXPECT_FALSE(LoadScene("other.scene", SCENE_LOAD_COMMAND));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "kept");
  EXPECT_EQ(watcher->Count("loaded"), 0);
}

// The dialog answers with an absolute path, which becomes the current path as given. The folder is
// remembered relative to the base path, as "levels/".
TEST_F(SceneCommandsTest, TheOpenDialogLoadsItsAnswerAndRemembersTheFolder) {
  WriteSceneFile("levels/one.scene", "one");
  dialogs.Expect(0, temp.Path("levels/one.scene"));
  OpenSceneDialog();
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "one");
  EXPECT_STREQ(GetCurrentScenePath(), temp.Path("levels/one.scene").c_str());
  EXPECT_STREQ(editorSettings.GetString("scene_folder"), "levels/");
  const platform::DialogRequest& box = dialogs.Shown().back();
  EXPECT_EQ(box.kind, platform::DialogKind::FileOpen);
  EXPECT_EQ(box.filters, (std::vector<platform::FileFilter>{{"Kavel Scene", {"*.txt", "*.scene"}}}));
  // A cancelled dialog changes nothing.
  dialogs.Expect(-1);
  // An empty path opens the dialog again. It starts in the remembered folder, and answer -1
  // cancels it, so the call answers false.
  EXPECT_FALSE(LoadScene("", SCENE_LOAD_COMMAND));
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_EQ(dialogs.Shown().back().initialPath, std::string(fileSystem->GetBasePath()) + "levels/");
}

// The file dialog fails first. A Choice box with one OK button and an error icon then shows the
// cause, and answer 0 closes it. This runs for load and for save: no scene change, no remembered
// folder and no new file on disk.
TEST_F(SceneCommandsTest, AFileDialogThatCannotOpenSaysWhyInABoxAndTheLogAndChangesNothing) {
  WriteSceneFile("levels/one.scene", "one");
  MakeScene("kept");
  const std::string line = "The file dialog could not open: zenity is not installed";
  auto filesOnDisk = [&] {
    size_t count = 0;
    // Counts the regular files under the temp folder, to show that the failed save wrote nothing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path(""))) count += entry.is_regular_file();
    return count;
  };
  const size_t filesBefore = filesOnDisk();
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "load" : "save");
    dialogs.Reset();
    dialogs.ExpectFailure("zenity is not installed");
    dialogs.Expect(0);
    LogRecorder log;
    // The error line is still recorded while the mask is "error".
    SetLogMask("error");
    EXPECT_FALSE(open ? LoadScene("", SCENE_LOAD_COMMAND) : SaveScene("", SCENE_SAVE_COMMAND));
    SetLogMask("");
    // The two dialogs are the file dialog that failed and the box that explains it.
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    const platform::DialogRequest& box = dialogs.Shown()[1];
    EXPECT_EQ(box.kind, platform::DialogKind::Choice);
    EXPECT_EQ(box.text, line);
    EXPECT_EQ(box.buttons, "OK");
    EXPECT_EQ(box.icon, platform::DialogIcon::Error);
    EXPECT_TRUE(log.Contains(line));
    ASSERT_NE(SceneRoot, nullptr);
    EXPECT_STREQ(SceneRoot->GetName(), "kept");
    EXPECT_EQ(watcher->Count("loaded"), 0);
    EXPECT_STREQ(editorSettings.GetString("scene_folder"), "");
  }
  EXPECT_EQ(filesOnDisk(), filesBefore);
}

// The scene path is exactly `room` characters long: "g/" plus (room - 10) letters plus "/" plus
// "a.scene". With the base path that makes 259, which fits. "game_cfg.txt" is 5 characters longer
// than "a.scene", so that candidate reaches 264 and is skipped with a log line. The walk goes on
// up to g/. With a 40-character base path, room is 219, the folder has 209 letters and the scene
// is 219 characters long.
TEST_F(SceneCommandsTest, AGameConfigurationPathTooLongToNameIsSkippedNotCut) {
  temp.Write("g/game_cfg.txt", "width = \"800\"\n");
  // The scene's path fits; "game_cfg.txt" beside it would not.
  size_t room = 259 - std::string(fileSystem->GetBasePath()).size();
  std::string deep = "g/" + std::string(room - 2 - 1 - 7, 'd') + "/";
  std::string scene = deep + "a.scene";
  ASSERT_TRUE(fileSystem->ResolvedPathFits(scene.c_str()));
  LogRecorder log;
  EXPECT_EQ(FindGameFolder(scene.c_str()), "g/");
  EXPECT_TRUE(log.Contains("longer than 259"));
}

// atlases.txt beside the game configuration names the atlas images. Each image's .txt lists its
// parts, so g/part.png is found inside g/sheet.png.
TEST_F(SceneCommandsTest, TheAtlasListBesideTheGameConfigurationIsRead) {
  temp.Write("g/game_cfg.txt", "width = \"800\"\n");
  temp.Write("g/atlases.txt", "\"g/sheet.png\"\n");
  temp.Write("g/sheet.txt", "0\t0\t8\t8\t0\t\"g/part.png\"\n");
  LogRecorder log;
  EXPECT_TRUE(LoadScene("g/levels/a.scene", SCENE_LOAD_COMMAND));
  const TextureAtlasPart* part = FindTextureAtlasPart("g/part.png");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->atlasName.text, "g/sheet.png");
  EXPECT_TRUE(log.Contains("Using texture atlas 'g/sheet.png'"));
  // A game folder without a list leaves the atlases as they were.
  temp.Write("h/game_cfg.txt", "width = \"900\"\n");
  EXPECT_TRUE(LoadScene("h/a.scene", SCENE_LOAD_COMMAND));
  EXPECT_NE(FindTextureAtlasPart("g/part.png"), nullptr);
  // Clearing the atlases keeps g/part.png from reaching later tests.
  ClearTextureAtlases();
}
