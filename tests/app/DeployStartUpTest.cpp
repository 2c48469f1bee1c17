// A deployed folder, loose and packed, started as the player starts: its
// folder the working folder, start-up over the scripted window system and the
// recording 3D backend. It plays the scene named by "autorun", and its
// configuration says standalone without the developer's keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DeployFixture.h"
#include "GameFolderFixture.h"
#include "app/Deploy.h"
#include "app/SceneCommands.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

namespace {

class DeployStartUpTest : public GameFolderTest {
 protected:
  // Deploys a small game from a folder of its own into the working folder,
  // as the editor would, then leaves nothing of that run behind.
  void Deploy(bool pack) {
    TempFolder source;
    source.Write("config.txt", "resource_path = \"/home/dev/res\"\neditor_windowsize = \"3,4\"\n"
                               "default_windowsize = \"640,480\"\n");
    source.Write("game/game_cfg.txt", "");
    source.Write("game/level.scene",
                 "version = 41\nidsystem = 0\nobj1 {\nclass = \"Node\"\nname = \"deployed\"\n}\n");
    source.Write("game/savegames/old.sav", "");
    source.Write("program", "#!/bin/sh\n");
    ResetGlobalState();
    ResetDeploy();
    RegisterNodeClass();
    FileSystem::Create()->SetBasePath(source.Path("").c_str());
    Settings config, editor;
    ConfigurationStore = &config;
    EditorSettingsStore = &editor;
    ASSERT_TRUE(LoadScene("game/level.scene", SCENE_LOAD_SET_CURRENT_PATH));
    InitDeploySettings();
    DeploySettings& settings = GetDeploySettings();
    settings.targetFolder.Assign(temp.Path("").c_str());
    settings.packAsZip = pack;
    settings.fullscreen = false;
    SetDeployProgramFile(source.Path("program"));
    DeployCounts counts = RunDeploy(nullptr);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.files, 2);
    EndEditorRun();
  }

  void ExpectThePlayerRuns() {
    ASSERT_TRUE(Start());
    ASSERT_NE(SceneRoot, nullptr);
    EXPECT_STREQ(SceneRoot->GetName(), "deployed");
    EXPECT_TRUE(GamePlaying);
    ASSERT_NE(ConfigurationStore, nullptr);
    EXPECT_TRUE(ConfigurationStore->GetBool("standalone"));
    EXPECT_STREQ(ConfigurationStore->GetString("autorun"), "game/level.scene");
    EXPECT_FALSE(ConfigurationStore->HasKey("resource_path"));
    EXPECT_FALSE(ConfigurationStore->HasKey("editor_windowsize"));
    EXPECT_EQ(backend.client.width, 640);
  }
};

TEST_F(DeployStartUpTest, ALooseFolderPlaysItsAutorunScene) {
  Deploy(false);
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path("game/savegames")));
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path("game/savegames")));
  EXPECT_NE(temp.Read("config.txt").find("standalone = \"true\""), std::string::npos);
  ExpectThePlayerRuns();
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path(""));
}

TEST_F(DeployStartUpTest, APackedFolderPlaysFromItsArchive) {
  Deploy(true);
  EXPECT_FALSE(std::filesystem::exists(temp.Path("config.txt")));
  ExpectThePlayerRuns();
  EXPECT_EQ(std::string(FileSystem::Get()->GetBasePath()), temp.Path("") + "data.vrk/");
}

}  // namespace
