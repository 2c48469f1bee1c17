// The demo's scene, branch and settings files are committed in the form the
// engine's writers give them: loaded and written back (as the demo asset
// tool does after making the assets, and as a save from the editor would),
// every one comes out byte for byte as committed. What the editor leaves in
// the folder (autosaves, the scenes Play starts from, its settings) is no
// game file: it is neither written back nor able to change one that is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DemoFolder.h"
#include "GameFolderFixture.h"
#include "app/EditorFiles.h"
#include "app/FileResave.h"
#include "app/SceneCommands.h"
#include "app/StartUp.h"
#include "common/TempFolder.h"
#include "scene/SceneGlobals.h"

namespace {

namespace fs = std::filesystem;

// Every listed file of folder reads as it does in demo/.
void ExpectShippedBytes(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string written = ReadWholeFile(folder / name);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, ReadWholeFile(fs::path(KAVEL_DEMO_DIR) / name));
  }
}

TEST(DemoFilesResave, EverySceneBranchAndSettingsFileWritesBackUnchanged) {
  TempFolder game;
  CopyShippedDemoFiles(game.Path(""));
  const std::vector<std::string> names = ListResavedFiles(KAVEL_DEMO_DIR);
  for (const char* expected : {"coin.branch", "config.txt", "demo.scene"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " is not among the files";

  ASSERT_TRUE(ResaveGameFolder(game.Path("")));
  ExpectShippedBytes(game.Path(""), names);
}

// A game of several scenes: the numbers one scene's objects take must not
// renumber the objects of the next. A copy of the demo's scene whose name
// sorts first is resaved before it.
TEST(DemoFilesResave, AnotherSceneOfTheGameChangesNoByteOfTheNext) {
  TempFolder game;
  const fs::path folder = game.Path("");
  CopyShippedDemoFiles(folder);
  fs::copy_file(folder / "demo.scene", folder / "a_level.scene");
  ASSERT_TRUE(ResaveGameFolder(game.Path("")));
  ExpectShippedBytes(folder, {"demo.scene", "coin.branch"});
  EXPECT_EQ(ReadWholeFile(folder / "a_level.scene"), ReadWholeFile(folder / "demo.scene"));
}

TEST(DemoFilesResave, TheEditorsFilesAreNoGameFiles) {
  for (const char* name : {"autosave0.scene", "autosave2.scene", "play.scene", "standalone.scene", "init.txt",
                           "AutoSave1.Scene", "PLAY.SCENE"})
    EXPECT_TRUE(IsEditorByProduct(name)) << name;
  for (const char* name : {"autosave3.scene", "demo.scene", "coin.branch", "config.txt", "replay.scene",
                           "autosave0.branch", "init.txt.bak"})
    EXPECT_FALSE(IsEditorByProduct(name)) << name;
}

// The demo opened in the editor, played and stopped, then played standalone
// and stopped, and the editor closed: what that leaves in the game folder.
class DemoAfterEditorPlay : public GameFolderTest {};

TEST_F(DemoAfterEditorPlay, TheEditorsFilesChangeNoResavedFileAndAreLeftAsTheyAre) {
  const fs::path folder = temp.Path("");
  CopyShippedDemoFiles(folder);
  editor = true;
  ASSERT_TRUE(Start());
  ASSERT_NE(SceneRoot, nullptr);
  PlayGame(false);
  ASSERT_TRUE(GamePlaying);
  StopGame();
  ASSERT_TRUE(LoadScene("demo.scene", SCENE_LOAD_COMMAND));
  ASSERT_NE(SceneRoot, nullptr);
  PlayGame(true);
  ASSERT_TRUE(GamePlaying);
  StopGame();
  Shutdown();

  std::map<std::string, std::string> byProducts;
  for (const std::string& name : {AutoSaveName(0), AutoSaveName(1), std::string(kPlaySceneName),
                                 std::string(kStandaloneSceneName), std::string(kEditorSettingsName)}) {
    byProducts[name] = ReadWholeFile(folder / name);
    EXPECT_FALSE(byProducts[name].empty()) << name << " was not written";
  }
  const std::vector<std::string> names = ListResavedFiles(folder.string());
  for (const std::string& name : names) EXPECT_FALSE(IsEditorByProduct(name)) << name;

  ASSERT_TRUE(ResaveGameFolder(folder.string()));
  ExpectShippedBytes(folder, names);
  for (const auto& [name, bytes] : byProducts) EXPECT_EQ(ReadWholeFile(folder / name), bytes) << name;
}

}  // namespace
