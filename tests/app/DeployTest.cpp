// Deployment into temporary folders: the filters and substitutions, loose and
// packed output, the player's configuration, the platform files, the
// refusals that protect the game folder, failures counted, links not
// followed, and the dialog model.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DeployFixture.h"
#include "app/Platform.h"
#include "common/LogRecorder.h"
#include "core/FileSystem.h"
#include "core/ReaderStream.h"
#include "core/SettingsStores.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "platform/ScriptedWindowSystem.h"
#include "app/LinuxPlatform.h"

namespace {

using Names = std::vector<std::string>;

class DeployTest : public DeployFixture {
 protected:
  // The deployed configuration's value of key ("<missing>" when absent).
  static std::string Value(::Settings& settings, const char* key) {
    return settings.HasKey(key) ? settings.GetString(key) : "<missing>";
  }
  // The file's bytes through the file system (archive members included).
  static std::string Read(const std::string& path) {
    ReaderStream* reader = FileSystem::Get()->OpenRead(path.c_str(), READ_BINARY);
    if (!reader) return "<missing>";
    std::string bytes(size_t(reader->GetSize()), '\0');
    reader->Read(bytes.data(), int(bytes.size()));
    delete reader;
    return bytes;
  }
};

TEST_F(DeployTest, ALooseDeploymentFiltersSubstitutesAndMakesAPlayerFolder) {
  WriteGame();
  Settings();
  DeployDialog dialog;
  dialog.Command(DeployDialog::kOk);

  // Default filters: folders "old" and "work" left out, "savegames" made but
  // empty, scripts, initials "-!." and the excluded extensions left out,
  // converted twins preferred (b.png and t.wav have none and stay).
  Names game = Tree("out/game");
  EXPECT_EQ(game, (Names{"game_cfg.txt", "level.scene", "notes.txt", "savegames/", "scripts/", "snd/", "snd/s.ogg", "snd/t.wav",
                         "tex/", "tex/a.dds", "tex/b.png", "tex/c.bmp"}));
  EXPECT_EQ(temp.Read("out/game/tex/a.dds"), "tex/a.dds");
  Names top = Tree("out");
  EXPECT_EQ(Names(top.begin(), top.begin() + 6),
            (Names{"config.txt", "game/", "game/game_cfg.txt", "game/level.scene", "game/notes.txt", "game/savegames/"}));
  EXPECT_EQ(Names(top.end() - 4, top.end()), (Names{"kavel", "libgame.so", "share/", "share/readme.txt"}));

  struct stat st;
  ASSERT_EQ(stat(temp.Path("out/kavel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  ::Settings deployed;
  ASSERT_TRUE(deployed.Load(temp.Path("out/config.txt").c_str()));
  EXPECT_EQ(Value(deployed, "standalone"), "true");
  EXPECT_EQ(Value(deployed, "fullscreen"), "true");
  EXPECT_EQ(Value(deployed, "autorun"), "game/level.scene");
  EXPECT_EQ(Value(deployed, "continue_in_background"), "true");
  for (const char* key : {"resource_path", "version_control_dll", "editor_windowpos", "editor_windowsize"})
    EXPECT_EQ(Value(deployed, key), "<missing>") << key;

  EXPECT_EQ(dialog.counts.failed, 0);
  EXPECT_EQ(dialog.counts.total, 8);
  EXPECT_EQ(dialog.counts.files, 8);
  EXPECT_EQ(dialog.fileCountText, "copied 8/8");
  EXPECT_EQ(dialog.progressRange, 8);
  EXPECT_EQ(dialog.progressPosition, 8);
  EXPECT_FALSE(dialog.IsEnabled(DeployDialog::kOk));
  EXPECT_EQ(dialog.cancelLabel, "Close");
  dialog.Command(DeployDialog::kOk);  // a second run is not possible
  EXPECT_EQ(dialog.counts.files, 8);
  dialog.Command(DeployDialog::kCancel);
  EXPECT_TRUE(dialog.ended);
}

TEST_F(DeployTest, APackedDeploymentLeavesTheArchiveTheProgramAndThePlatformFiles) {
  WriteGame();
  Settings().packAsZip = true;
  DeployCounts counts = RunDeploy(nullptr);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(Tree("out"), (Names{"data.vrk", "kavel", "libgame.so", "share/", "share/readme.txt"}));

  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/tex/a.dds")), "tex/a.dds");
  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/snd/t.wav")), "snd/t.wav");
  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/tex/a.bmp")), "<missing>");
  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/scripts/x.script")), "<missing>");
  ::Settings deployed;
  ASSERT_TRUE(deployed.Load(temp.Path("out/data.vrk/config.txt").c_str()));
  EXPECT_EQ(Value(deployed, "autorun"), "game/level.scene");
  EXPECT_EQ(Value(deployed, "resource_path"), "<missing>");
}

TEST_F(DeployTest, OptionsChangeWhatIsTaken) {
  WriteGame();
  struct Case {
    const char* name;
    const char* scriptBaseFolder;  // null: no key
    bool convert;
    Names taken;      // of tex/ and scripts/ below the game folder
  } cases[] = {
      {"scripts outside the script folder stay", "scripts_other", true, {"scripts/", "scripts/x.dat", "scripts/x.script", "tex/", "tex/a.dds", "tex/b.png", "tex/c.bmp"}},
      {"no conversion keeps both twins", nullptr, false, {"scripts/", "tex/", "tex/a.bmp", "tex/a.dds", "tex/b.png", "tex/c.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scriptBaseFolder) config.SetString("script_base_folder", c.scriptBaseFolder);
    else config.Remove("script_base_folder");
    DeploySettings& settings = Settings();
    settings.convertBmpToDds = c.convert;
    settings.convertWavToOgg = c.convert;
    DeployCounts counts = RunDeploy(nullptr);
    EXPECT_EQ(counts.failed, 0);
    Names taken;
    for (const std::string& name : Tree("out/game"))
      if (name.rfind("tex/", 0) == 0 || name.rfind("scripts/", 0) == 0) taken.push_back(name);
    EXPECT_EQ(taken, c.taken);
  }
  // Without conversion a wav file is copied beside its ogg twin.
  EXPECT_EQ(temp.Read("out/game/snd/s.wav"), "snd/s.wav");
}

TEST_F(DeployTest, RefusalsDeleteAndWriteNothing) {
  WriteGame();
  temp.Write("src/game/sentinel", "keep");
  ASSERT_EQ(symlink(temp.Path("src/game").c_str(), temp.Path("link-to-game").c_str()), 0);
  struct Case {
    const char* name;
    std::string target;  // "" keeps it empty
    const char* message;
  } cases[] = {
      {"empty target", "", "Choose a target folder before deploying"},
      {"the game folder itself", temp.Path("src/game/"), "The target folder must lie outside the game folder"},
      {"inside the game folder", temp.Path("src/game/tex/out/"), "The target folder must lie outside the game folder"},
      {"holding the game folder", temp.Path("src/"), "The target folder must lie outside the game folder"},
      {"a relative path to it", "game/", "The target folder must lie outside the game folder"},
      {"a link to it", temp.Path("link-to-game/"), "The target folder must lie outside the game folder"},
      {"the game folder through ..", temp.Path("out/../src/game/"), "The target folder must lie outside the game folder"},
  };
  const Names before = Tree("src");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeploySettings& settings = Settings();
    settings.targetFolder.Assign(c.target.c_str());
    settings.packAsZip = false;
    DeployDialog dialog;
    dialogs.Expect(0);
    dialog.Command(DeployDialog::kOk);
    EXPECT_TRUE(dialog.counts.refused);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, c.message);
    EXPECT_TRUE(dialog.IsEnabled(DeployDialog::kOk));  // mend the target and try again
    EXPECT_EQ(temp.Read("src/game/sentinel"), "keep");
    EXPECT_EQ(Tree("src"), before);
    dialogs.Reset();
  }
  EXPECT_EQ(Tree("out"), Names{});
}

TEST_F(DeployTest, WithoutAnOpenSceneTheDeploymentIsRefused) {
  temp.Write("src/game/sentinel", "keep");
  Settings();
  dialogs.Expect(0);
  DeployCounts counts = RunDeploy(nullptr);
  EXPECT_TRUE(counts.refused);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "Save the scene before deploying");
  EXPECT_EQ(Tree("out"), Names{});
  EXPECT_EQ(temp.Read("src/game/sentinel"), "keep");
}

TEST_F(DeployTest, AnUnreadableFileIsCountedAndTheWalkGoesOn) {
  WriteGame();
  // A link to nothing cannot be read, even by the superuser.
  ASSERT_EQ(symlink(temp.Path("nowhere").c_str(), temp.Path("src/game/broken.txt").c_str()), 0);
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "packed" : "loose");
    LogRecorder log;
    Settings().packAsZip = pack;
    DeployDialog dialog;
    dialog.Command(DeployDialog::kOk);
    EXPECT_EQ(dialog.counts.failed, 1);
    EXPECT_EQ(dialog.currentFileText, "1 files failed");
    EXPECT_TRUE(log.Contains("game/broken.txt failed"));
    EXPECT_EQ(dialog.counts.files, 9);
    if (!pack) {
      EXPECT_EQ(temp.Read("out/game/tex/c.bmp"), "tex/c.bmp");
    }
  }
}

TEST_F(DeployTest, ALinkedFolderIsNotFollowed) {
  WriteGame();
  ASSERT_EQ(symlink("..", temp.Path("src/game/tex/up").c_str()), 0);  // a loop back to the game folder
  LogRecorder log;
  Settings();
  DeployCounts counts = RunDeploy(nullptr);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(counts.files, 8);
  EXPECT_TRUE(log.Contains("linked folder game/tex/up is not followed"));
  EXPECT_EQ(Tree("out/game/tex"), (Names{"a.dds", "b.png", "c.bmp"}));
}

TEST_F(DeployTest, PerTitlePlatformFilesAndKeptNewerFiles) {
  WriteGame();
  temp.Write("src/platforms/linux_pc/Racer/librace.so", "race");
  editorSettings.SetString("deploy_title", "Racer");
  DeploySettings& settings = Settings();
  settings.cleanFirst = false;
  settings.overwriteFiles = false;
  temp.Write("out/game/notes.txt", "edited in the target");  // newer than its source
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("src/game/notes.txt").c_str(), old, 0), 0);
  temp.Write("out/game/level.scene", "stale");
  ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("out/game/level.scene").c_str(), old, 0), 0);
  DeployCounts counts = RunDeploy(nullptr);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(temp.Read("out/librace.so"), "race");
  EXPECT_EQ(temp.Read("out/libgame.so"), "<missing>");
  EXPECT_EQ(temp.Read("out/game/notes.txt"), "edited in the target");
  EXPECT_NE(temp.Read("out/game/level.scene"), "stale");
}

TEST_F(DeployTest, TheRealProgramIsCopiedRunnable) {
  WriteGame();
  SetDeployProgramFile("");
  Settings().packAsZip = true;
  EXPECT_EQ(RunDeploy(nullptr).failed, 0);
  struct stat copy, self;
  ASSERT_EQ(stat(temp.Path("out/kavel").c_str(), &copy), 0);
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  EXPECT_EQ(copy.st_size, self.st_size);
  EXPECT_EQ(copy.st_mode & 0777, 0755u);
}

TEST_F(DeployTest, TheDialogKeepsItsOptionsForTheRun) {
  WriteGame();
  editorSettings.SetString("deploy_title", "A title longer than thirty-one characters");
  editorSettings.SetString("deploy_folder", temp.Path("out/").c_str());
  editorSettings.SetInt("deploy_platform", 3);
  platform::ScriptedWindowSystem windows;
  LinuxPlatform linuxPlatform{windows};
  GlobalPlatform = &linuxPlatform;
  LogRecorder log;

  int shown = 0;
  SetDeployDialogRunner([&](DeployDialog& dialog) {
    ++shown;
    if (shown == 1) {
      EXPECT_EQ(dialog.platformItems, (Names{"PC"}));
      EXPECT_EQ(dialog.platformSelection, 0);
      EXPECT_EQ(dialog.gameFolderText, "game/");
      EXPECT_EQ(dialog.targetFolderText, temp.Path("out/"));
      EXPECT_TRUE(dialog.IsChecked(DeployDialog::kCleanFirst));
      EXPECT_FALSE(dialog.IsEnabled(DeployDialog::kPackIntoExecutable));
      dialog.SetChecked(DeployDialog::kPackIntoExecutable, true);
      dialog.Command(DeployDialog::kPackIntoExecutable);
      EXPECT_FALSE(dialog.IsChecked(DeployDialog::kPackIntoExecutable));
      dialog.SetChecked(DeployDialog::kPackAsZip, true);
      dialog.Command(DeployDialog::kPackAsZip);
      dialogs.Expect(0, temp.Path("out2"));
      dialog.Command(DeployDialog::kBrowseTarget);
      EXPECT_EQ(dialogs.Shown().back().title, "Choose target directory");
      EXPECT_EQ(dialog.targetFolderText, temp.Path("out2/"));
      dialog.excludeExtensionsEdit = "ds;db;psd;ttf;txt";
      dialog.Command(DeployDialog::kOk);
      dialog.Command(DeployDialog::kCancel);
    } else {
      EXPECT_TRUE(dialog.IsChecked(DeployDialog::kPackAsZip));
      EXPECT_EQ(dialog.excludeExtensionsEdit, "ds;db;psd;ttf;txt");
      EXPECT_EQ(dialog.targetFolderText, temp.Path("out2/"));
      EXPECT_TRUE(dialog.IsEnabled(DeployDialog::kOk));
      dialog.Command(DeployDialog::kCancel);
    }
  });
  ShowDeployDialog();
  ShowDeployDialog();
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(log.Contains("platform 3 has no player here; deploying for PC"));
  EXPECT_EQ(std::string(editorSettings.GetString("deploy_folder")), temp.Path("out2/"));
  EXPECT_EQ(std::string(editorSettings.GetString("deploy_title")), "A title longer than thirty-one ");
  EXPECT_EQ(editorSettings.GetInt("deploy_platform"), 0);
  EXPECT_EQ(Tree("out2"), (Names{"data.vrk", "kavel", "libgame.so", "share/", "share/readme.txt"}));
  EXPECT_EQ(Read(temp.Path("out2/data.vrk/game/notes.txt")), "<missing>");
  GlobalPlatform = nullptr;
}

}  // namespace

namespace {

TEST_F(DeployTest, ALoadedTextureKeptInAnAtlasIsLeftOutUncounted) {
  WriteGame();
  RegisterTextureClass();
  AddTextureAtlasPart("game/tex/b.png", "game/tex/atlas.png", 0, 0, 4, 4, 0);
  Texture* part = FindOrLoadTexture("game/tex/b.png", "");
  ASSERT_NE(part, nullptr);
  Settings();
  DeployCounts counts = RunDeploy(nullptr);
  part->Release();
  ClearTextureAtlases();
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(counts.files, 7);
  EXPECT_EQ(counts.excludedFiles, 7);  // as without the atlas: the part is in neither count
  EXPECT_EQ(temp.Read("out/game/tex/b.png"), "<missing>");
  EXPECT_EQ(temp.Read("out/game/tex/c.bmp"), "tex/c.bmp");
}

}  // namespace
