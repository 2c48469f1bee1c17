// Saving, closing, autosaving and recovering the scene.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "SceneCommandsFixture.h"
#include "app/EditorState.h"
#include "app/SceneCommands.h"
#include "common/LogRecorder.h"
#include "scene/SceneGlobals.h"

namespace {

// Returns, in log order, the text of every recorded line that contains `part`.
std::vector<std::string> LinesWith(const LogRecorder& log, const std::string& part) {
  std::vector<std::string> lines;
  for (const LogRecorder::Line& line : log.Lines())
    if (line.text.find(part) != std::string::npos) lines.push_back(line.text);
  return lines;
}

}  // namespace

// An empty path asks the save dialog. ".scene" is added only when the file name after the last
// folder has no dot, so "dir.v2/level" becomes "dir.v2/level.scene" and "level.txt" stays as it
// is.
TEST_F(SceneCommandsTest, SaveWithoutPathTakesTheDialogsAnswerAndAddsSceneOnlyToANameWithoutDot) {
  // Creates the folder dir.v2 so that the third answer names a folder that exists.
  temp.Write("dir.v2/keep", "");
  struct Case {
    const char* answer;
    const char* written;
  };
  const Case cases[] = {
      {"chosen", "chosen.scene"},
      {"level.txt", "level.txt"},
      // The dot of a folder is not the name's.
      {"dir.v2/level", "dir.v2/level.scene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    MakeScene("root");
    dialogs.Expect(0, temp.Path(c.answer));
    ASSERT_TRUE(SaveScene("", SCENE_SAVE_COMMAND));
    EXPECT_NE(temp.Read(c.written), "<missing>");
    EXPECT_STREQ(GetCurrentScenePath(), temp.Path(c.written).c_str());
    // The root is destroyed after each case so that the next MakeScene starts a fresh scene.
    SceneRoot->Destroy();
    SceneRoot = nullptr;
  }
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  const platform::DialogRequest& first = dialogs.Shown()[0];
  EXPECT_EQ(first.kind, platform::DialogKind::FileSave);
  EXPECT_EQ(first.filters, (std::vector<platform::FileFilter>{{"Kavel Scene", {"*.txt", "*.scene"}}}));
  // The first dialog starts in the base path, since no folder has been remembered yet.
  EXPECT_EQ(first.initialPath, fileSystem->GetBasePath());
  // The last folder is remembered, relative to the base path, and the next dialog starts there.
  EXPECT_STREQ(editorSettings.GetString("scene_folder"), "dir.v2/");
  MakeScene("root");
  dialogs.Expect(-1);
  // A cancelled dialog answers false and keeps the current path from the last save.
  EXPECT_FALSE(SaveScene("", SCENE_SAVE_COMMAND));
  EXPECT_EQ(dialogs.Shown().back().initialPath, std::string(fileSystem->GetBasePath()) + "dir.v2/");
  EXPECT_STREQ(GetCurrentScenePath(), temp.Path("dir.v2/level.scene").c_str());
}

// Only SCENE_SAVE_COMMAND makes the path current, clears the modified mark, logs and names the
// file in the title. The others leave the title marked "Kavel*".
TEST_F(SceneCommandsTest, SaveFlagsDecideCurrentPathModifiedMarkLogAndTitle) {
  struct Case {
    int flags;
    bool becomesCurrent;
    bool clearsModified;
    bool logs;
  };
  const Case cases[] = {
      {SCENE_SAVE_COMMAND, true, true, true},
      {SCENE_SAVE_PLAY, false, false, false},
      {SCENE_SAVE_STANDALONE, false, false, false},
      {SCENE_SAVE_AUTOSAVE, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ResetSceneCommands();
    MakeScene("root");
    InstallUndoManager(true);
    LogRecorder log;
    ASSERT_TRUE(SaveScene("saved.scene", c.flags));
    EXPECT_NE(temp.Read("saved.scene"), "<missing>");
    EXPECT_STREQ(GetCurrentScenePath(), c.becomesCurrent ? "saved.scene" : "");
    EXPECT_EQ(undo.modified, !c.clearsModified);
    EXPECT_EQ(log.Contains("Scene saved as 'saved.scene'"), c.logs);
    EXPECT_EQ(windows.windowTitle, c.becomesCurrent ? "Kavel (saved.scene)" : "Kavel*");
    SceneRoot->Destroy();
    SceneRoot = nullptr;
  }
}

// A receiver refusing "savebranch" stops the whole save, so no file and no current path result.
// With SCENE_SAVE_WITH_BRANCHES that question is not asked at all.
TEST_F(SceneCommandsTest, ACancelledSavebranchStopsTheSaveUnlessBranchContentsAreWritten) {
  MakeScene("root");
  watcher->cancels.insert("savebranch");
  EXPECT_FALSE(SaveScene("saved.scene", SCENE_SAVE_COMMAND));
  EXPECT_EQ(temp.Read("saved.scene"), "<missing>");
  EXPECT_STREQ(GetCurrentScenePath(), "");
  // With branch contents written no "savebranch" is asked.
  watcher->heard.clear();
  EXPECT_TRUE(SaveScene("saved.scene", SCENE_SAVE_WITH_BRANCHES));
  EXPECT_EQ(watcher->Count("savebranch"), 0);
}

// With no scene, nothing is written. A path over 259 characters is refused instead of cut, and the
// current path stays empty.
TEST_F(SceneCommandsTest, SaveRefusesWhatItCannotSave) {
  LogRecorder log;
  EXPECT_FALSE(SaveScene("empty.scene", SCENE_SAVE_COMMAND));
  EXPECT_EQ(temp.Read("empty.scene"), "<missing>");
  MakeScene("root");
  // A path cut to 259 characters would name another file.
  std::string tooLong = std::string(300, 'a') + ".scene";
  EXPECT_FALSE(SaveScene(tooLong.c_str(), SCENE_SAVE_COMMAND));
  EXPECT_TRUE(log.Contains("longer than 259"));
  EXPECT_STREQ(GetCurrentScenePath(), "");
}

// Answer 0 saves and closes, 1 closes without saving, and 2 or -1 keep the scene and its modified
// mark.
TEST_F(SceneCommandsTest, ClosingAModifiedSceneAsksAndFollowsTheAnswer) {
  struct Case {
    int answer;
    bool closes;
    bool saves;
  };
  const Case cases[] = {
      {0, true, true},     // Yes
      {1, true, false},    // No
      {2, false, false},   // Cancel
      {-1, false, false},  // the box closed without an answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fileSystem->DeleteFile("current.scene");
    MakeScene("root");
    ASSERT_TRUE(SaveScene("current.scene", SCENE_SAVE_SET_CURRENT_PATH));
    // The file is deleted after it becomes current, so it can only reappear if Yes saves it again.
    fileSystem->DeleteFile("current.scene");
    InstallUndoManager(true);
    dialogs.Expect(c.answer);
    EXPECT_EQ(AskSaveScene(false), c.closes);
    EXPECT_EQ(SceneRoot == nullptr, c.closes);
    EXPECT_EQ(temp.Read("current.scene") != "<missing>", c.saves);
    EXPECT_EQ(undo.modified, !c.closes);
    const platform::DialogRequest& box = dialogs.Shown().back();
    EXPECT_EQ(box.title, "Save?");
    EXPECT_EQ(box.text, "Scene has changed! Do you want to save?");
    EXPECT_EQ(box.buttons, "Yes#No#Cancel");
    if (SceneRoot) SceneRoot->Destroy();
    SceneRoot = nullptr;
  }
}

// The scene closes without a question when there is no undo manager, nothing is modified, the
// caller asks for no question, or a game is playing.
TEST_F(SceneCommandsTest, ClosingAsksNothingWithoutReason) {
  struct Case {
    const char* name;
    bool manager;
    bool modified;
    bool noQuestion;
    bool playing;
  };
  const Case cases[] = {
      {"no undo manager", false, false, false, false},
      {"not modified", true, false, false, false},
      {"no question", true, true, true, false},
      {"game playing", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeScene("root");
    // Removing any manager left by the previous case makes "no undo manager" really have none.
    SetUndoManager(nullptr);
    if (c.manager) InstallUndoManager(c.modified);
    GamePlaying = c.playing;
    EXPECT_TRUE(AskSaveScene(c.noQuestion));
    EXPECT_EQ(SceneRoot, nullptr);
    EXPECT_FALSE(undo.modified);
    GamePlaying = false;
  }
  EXPECT_TRUE(dialogs.Shown().empty());
}

// Closing destroys the root and its resource holder during SCENEPHASE_DESTROYING_ROOT, and the
// phase returns to SCENEPHASE_NONE afterwards.
TEST_F(SceneCommandsTest, ClosingDestroysTheRootInItsOwnPhase) {
  MakeScene("root");
  ASSERT_TRUE(AskSaveScene(false));
  ASSERT_EQ(watcher->Count("nodedeletion"), 2);
  for (const CommandWatcher::Heard& entry : watcher->heard) EXPECT_EQ(entry.phase, SCENEPHASE_DESTROYING_ROOT);
  EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
  // The holder released its resource with the scene.
  EXPECT_EQ(CountingResource::live, 0);
}

// The autosave number rotates through 0, 1 and 2, so the fourth call writes autosave0.scene again.
TEST_F(SceneCommandsTest, FourAutosavesWriteNumbersZeroOneTwoAndZeroAgain) {
  MakeScene("root");
  LogRecorder log;
  for (int i = 0; i < 4; ++i) AutoSave();
  EXPECT_EQ(LinesWith(log, "auto-save"),
            (std::vector<std::string>{"Scene auto-saved as 'autosave0.scene'", "Scene auto-saved as 'autosave1.scene'",
                                      "Scene auto-saved as 'autosave2.scene'",
                                      "Scene auto-saved as 'autosave0.scene'"}));
  for (const char* name : {"autosave0.scene", "autosave1.scene", "autosave2.scene"})
    EXPECT_NE(temp.Read(name), "<missing>") << name;
  // An autosave changes neither the current path nor asks "savebranch".
  EXPECT_STREQ(GetCurrentScenePath(), "");
  EXPECT_EQ(watcher->Count("savebranch"), 0);
  // Each showed the wait cursor while it wrote, and the arrow after.
  EXPECT_EQ(windows.CountCalls("SetSystemCursor 32514"), 4);
  EXPECT_EQ(windows.systemCursor, platform::kSystemCursorArrow);
}

// With no scene the first autosave fails under number 0, and the number still advances. The next
// autosave writes autosave1.scene.
TEST_F(SceneCommandsTest, AFailedAutosaveIsLoggedWithItsCauseAndTheRotationGoesOn) {
  LogRecorder log;
  AutoSave();
  EXPECT_EQ(LinesWith(log, "auto-save"),
            (std::vector<std::string>{"Scene auto-save as 'autosave0.scene' failed: no scene is loaded"}));
  MakeScene("root");
  AutoSave();
  EXPECT_TRUE(log.Contains("Scene auto-saved as 'autosave1.scene'"));
}

// RecoverAutosave loads the file with the newest write time, and on a tie the lower number. For
// {30, 30, 10}, autosave0 and autosave1 tie at 30, so autosave0 is loaded. With no file at all,
// "before" stays loaded.
TEST_F(SceneCommandsTest, RecoverLoadsTheNewestAutosaveAndAnEarlierOneOnATie) {
  // Seconds after a common start for autosave 0, 1 and 2; -1: no file.
  struct Case {
    int seconds[3];
    int chosen;  // -1: nothing loaded
  };
  const Case cases[] = {
      {{-1, -1, -1}, -1},
      {{10, 30, 20}, 1},
      {{30, 30, 10}, 0},
      {{10, 20, 30}, 2},
      {{-1, 5, -1}, 1},
  };
  // Start an hour in the past so that every write time set below lies before now.
  const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds[0] << ' ' << c.seconds[1] << ' ' << c.seconds[2]);
    for (int number = 0; number < 3; ++number) {
      std::string name = "autosave" + std::to_string(number) + ".scene";
      // Each file is deleted first, so a -1 in this case leaves no file from an earlier case.
      fileSystem->DeleteFile(name.c_str());
      if (c.seconds[number] < 0) continue;
      MakeScene(("from" + std::to_string(number)).c_str());
      ASSERT_TRUE(SaveScene(name.c_str(), SCENE_SAVE_AUTOSAVE));
      SceneRoot->Destroy();
      // The write time is set after the save, which would otherwise overwrite it with now.
      std::filesystem::last_write_time(temp.Path(name), start + std::chrono::seconds(c.seconds[number]));
    }
    MakeScene("before");
    LogRecorder log;
    RecoverAutosave();
    ASSERT_NE(SceneRoot, nullptr);
    std::string expected = c.chosen < 0 ? "before" : "from" + std::to_string(c.chosen);
    EXPECT_STREQ(SceneRoot->GetName(), expected.c_str());
    if (c.chosen >= 0) {
      EXPECT_TRUE(log.Contains("Scene 'autosave" + std::to_string(c.chosen) + ".scene' loaded"));
    }
    EXPECT_STREQ(GetCurrentScenePath(), "");
    SceneRoot->Destroy();
    SceneRoot = nullptr;
  }
}

// SaveCurrentScene puts the current path on top of the recent files. SaveSceneAs adds ".scene" to
// "second" and puts that on top. A cancelled "save as" leaves the list as first.scene below
// second.scene, and old.scene below that.
TEST_F(SceneCommandsTest, SaveCurrentSceneAndSaveAsTopTheRecentFiles) {
  MakeScene("root");
  ASSERT_TRUE(SaveScene("first.scene", SCENE_SAVE_SET_CURRENT_PATH));
  editorSettings.SetString("recent_file1", "old.scene");
  SaveCurrentScene();
  EXPECT_STREQ(editorSettings.GetString("recent_file1"), "first.scene");
  EXPECT_STREQ(editorSettings.GetString("recent_file2"), "old.scene");

  dialogs.Expect(0, temp.Path("second"));
  SaveSceneAs();
  EXPECT_STREQ(GetCurrentScenePath(), temp.Path("second.scene").c_str());
  EXPECT_STREQ(editorSettings.GetString("recent_file1"), temp.Path("second.scene").c_str());
  // A cancelled "save as" leaves the list alone.
  dialogs.Expect(-1);
  SaveSceneAs();
  EXPECT_STREQ(editorSettings.GetString("recent_file2"), "first.scene");
  EXPECT_STREQ(editorSettings.GetString("recent_file3"), "old.scene");
}
