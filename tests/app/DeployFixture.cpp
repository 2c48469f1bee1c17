#include "DeployFixture.h"

#include <algorithm>
#include <filesystem>

#include "app/SceneCommands.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/SettingsStores.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

void DeployFixture::SetUp() {
  ResetGlobalState();
  ResetSceneCommands();
  ResetDeploy();
  RegisterNodeClass();
  FileSystem::Create()->SetBasePath(temp.Path("src/").c_str());
  temp.Write("src/config.txt", "");
  config.SetFileName("config.txt");
  editorSettings.SetFileName("init.txt");
  ConfigurationStore = &config;
  EditorSettingsStore = &editorSettings;
  temp.Write("program", "#!/bin/sh\n");
  SetDeployProgramFile(temp.Path("program"));
  dialogs.Reset();
}

void DeployFixture::TearDown() {
  EXPECT_EQ(dialogs.Pending(), 0u) << "a dialog answer was not used";
  dialogs.Reset();
  EndEditorRun();
  // The stores are this fixture's members: no later test may reach them.
  if (ConfigurationStore == &config) ConfigurationStore = nullptr;
  if (EditorSettingsStore == &editorSettings) EditorSettingsStore = nullptr;
}

void EndEditorRun() {
  if (SceneRoot) SceneRoot->Destroy();
  SceneRoot = nullptr;
  ResetSceneCommands();
  ResetDeploy();
  ResetGlobalState();
  delete FileSystem::Get();
}

void DeployFixture::WriteGame() {
  temp.Write("src/config.txt",
             "resource_path = \"/home/dev/res\"\nversion_control_dll = \"vc.so\"\neditor_windowpos = \"1,2\"\n"
             "editor_windowsize = \"3,4\"\ncontinue_in_background = \"true\"\nfullscreen = \"false\"\n");
  temp.Write("src/game/game_cfg.txt", "level_count = \"3\"\n");
  temp.Write("src/game/level.scene", "version = 41\nidsystem = 0\nobj1 {\nclass = \"Node\"\nname = \"deployed\"\n}\n");
  for (const char* file : {"tex/a.bmp", "tex/a.dds", "tex/b.png", "tex/c.bmp", "snd/s.wav", "snd/s.ogg", "snd/t.wav",
                           "scripts/x.script", "scripts/x.dat", "notes.txt", "-skip.txt", "!skip.txt", ".hidden",
                           "art.psd", "Font.TTF", "savegames/slot1.sav", "old/x.txt", "work/x.txt"})
    temp.Write(std::string("src/game/") + file, file);
  temp.Write("src/platforms/linux_pc/libgame.so", "so");
  temp.Write("src/platforms/linux_pc/kavel.lib", "lib");
  temp.Write("src/platforms/linux_pc/share/readme.txt", "readme");
  temp.Write("src/other/elsewhere.txt", "not in the game");
  OpenScene("game/level.scene");
}

void DeployFixture::OpenScene(const std::string& path) {
  ASSERT_TRUE(LoadScene(path.c_str(), SCENE_LOAD_SET_CURRENT_PATH));
  ASSERT_NE(SceneRoot, nullptr);
}

DeploySettings& DeployFixture::Settings() {
  InitDeploySettings();
  DeploySettings& settings = GetDeploySettings();
  settings.targetFolder.Assign(temp.Path("out/").c_str());
  return settings;
}

std::vector<std::string> DeployFixture::Tree(const std::string& folder) const {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  fs::path root = temp.Path(folder);
  if (!fs::exists(root)) return names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}
