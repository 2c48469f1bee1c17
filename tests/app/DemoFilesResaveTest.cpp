// The demo's scene, branch and settings files are committed in the form the
// engine's writers give them: loaded and written back (as the demo asset
// tool does after making the assets, and as a save from the editor would),
// every one comes out byte for byte as committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoFolder.h"
#include "app/FileResave.h"
#include "common/TempFolder.h"

namespace {

TEST(DemoFilesResave, EverySceneBranchAndSettingsFileWritesBackUnchanged) {
  namespace fs = std::filesystem;
  TempFolder game;
  for (const fs::directory_entry& entry : fs::directory_iterator(KAVEL_DEMO_DIR))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(game.Path("")) / entry.path().filename());
  const std::vector<std::string> names = ListResavedFiles(KAVEL_DEMO_DIR);
  for (const char* expected : {"coin.branch", "config.txt", "demo.scene"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " is not among the files";

  ASSERT_TRUE(ResaveGameFolder(game.Path("")));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string written = ReadWholeFile(fs::path(game.Path("")) / name);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, ReadWholeFile(fs::path(KAVEL_DEMO_DIR) / name));
  }
}

}  // namespace
