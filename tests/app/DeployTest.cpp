// Deployment into temporary folders: the filters and substitutions, loose and
// packed output, the player's configuration, the platform files, the
// refusals that protect the game folder, failures counted, links not
// followed, and the dialog model.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DeployFixture.h"
#include "app/Platform.h"
#include "common/LogRecorder.h"
#include "core/FileSystem.h"
#include "core/ReaderStream.h"
#include "core/SettingsStores.h"
#include "core/ZipWriter.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "script/ScriptProgram.h"
#include "script/ScriptTypeSystem.h"
#include "platform/RunProgram.h"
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
  DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);

  // Default filters: folders "old" and "work" left out, "savegames" made but
  // empty, the script's listing (its source has no caches to stand in for
  // it and stays), initials "-!." and the excluded extensions left out,
  // converted twins preferred (b.png and t.wav have none and stay).
  Names game = Tree("out/game");
  EXPECT_EQ(game, (Names{"game_cfg.txt", "level.scene", "notes.txt", "savegames/", "scripts/", "scripts/x.script",
                         "snd/", "snd/s.ogg", "snd/t.wav", "tex/", "tex/a.dds", "tex/b.png", "tex/c.bmp"}));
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
  EXPECT_EQ(dialog.counts.total, 9);
  EXPECT_EQ(dialog.counts.files, 9);
  EXPECT_EQ(dialog.fileCountText, "copied 9/9");
  EXPECT_EQ(dialog.progressRange, 9);
  EXPECT_EQ(dialog.progressPosition, 9);
  EXPECT_FALSE(dialog.IsEnabled(DeployDialog::kOk));
  EXPECT_EQ(dialog.cancelLabel, "Close");
  DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);  // a second run is not possible
  EXPECT_EQ(dialog.counts.files, 9);
  DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kCancel);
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
  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/scripts/x.dat")), "<missing>");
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
      {"no conversion keeps both twins", nullptr, false, {"scripts/", "scripts/x.script", "tex/", "tex/a.bmp", "tex/a.dds", "tex/b.png", "tex/c.bmp"}},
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

TEST_F(DeployTest, HostileInputsAreRefusedAndDeleteAndWriteNothing) {
  WriteGame();
  temp.Write("src/game/sentinel", "keep");
  temp.Write("x/level.scene", temp.Read("src/game/level.scene"));  // outside the resource folder
  temp.Write("x/game_cfg.txt", "");
  temp.Write("beside.txt", "keep");  // beside the target "out/"
  ASSERT_EQ(symlink(temp.Path("src/game").c_str(), temp.Path("link-to-game").c_str()), 0);
  constexpr const char* kOutside = "The target folder must lie outside the game folder";
  constexpr const char* kScene = "The scene must lie inside the resource folder to be deployed";
  constexpr const char* kGameFolder = "The game folder must lie inside the resource folder";
  struct Case {
    const char* name;
    std::string target;      // "" keeps it empty
    std::string scene;       // the open scene
    std::string gameFolder;  // "" keeps the one found above the scene
    const char* message;
  } cases[] = {
      {"empty target", "", "game/level.scene", "", "Choose a target folder before deploying"},
      {"the game folder itself", temp.Path("src/game/"), "game/level.scene", "", kOutside},
      {"inside the game folder", temp.Path("src/game/tex/out/"), "game/level.scene", "", kOutside},
      {"holding the game folder", temp.Path("src/"), "game/level.scene", "", kOutside},
      {"the root folder", "/", "game/level.scene", "", kOutside},
      {"a relative path to it", "game/", "game/level.scene", "", kOutside},
      {"a link to it", temp.Path("link-to-game/"), "game/level.scene", "", kOutside},
      {"the game folder through ..", temp.Path("out/../src/game/"), "game/level.scene", "", kOutside},
      {"a scene path with ..", temp.Path("out/"), "../x/level.scene", "", kScene},
      {"a scene path climbing from inside", temp.Path("out/"), "game/../../x/level.scene", "", kScene},
      {"an absolute scene path", temp.Path("out/"), temp.Path("x/level.scene"), "", kScene},
      {"a game folder with ..", temp.Path("out/"), "game/level.scene", "game/../../x/", kGameFolder},
      {"an absolute game folder", temp.Path("out/"), "game/level.scene", temp.Path("x/"), kGameFolder},
  };
  const Names before = Tree("src"), outside = Tree("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenScene(c.scene);
    DeploySettings& settings = Settings();
    settings.targetFolder.Assign(c.target.c_str());
    if (!c.gameFolder.empty()) settings.gameFolder.Assign(c.gameFolder.c_str());
    ASSERT_TRUE(settings.cleanFirst);
    for (bool pack : {false, true}) {
      settings.packAsZip = pack;
      DeployDialog dialog;
      dialogs.Expect(0);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);
      EXPECT_TRUE(dialog.counts.refused);
      ASSERT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_EQ(dialogs.Shown()[0].text, c.message);
      EXPECT_EQ(dialog.currentFileText, c.message);
      EXPECT_TRUE(dialog.IsEnabled(DeployDialog::kOk));  // mend the target and try again
      dialogs.Reset();
    }
    EXPECT_EQ(temp.Read("src/game/sentinel"), "keep");
    EXPECT_EQ(Tree("src"), before);
    EXPECT_EQ(Tree("x"), outside);
    EXPECT_EQ(temp.Read("beside.txt"), "keep");
    EXPECT_EQ(Tree("out"), Names{});
  }
}

TEST_F(DeployTest, LinksAtOrInTheTargetKeepEveryWriteAndDeletionInsideIt) {
  WriteGame();
  temp.Write("beside.txt", "keep");
  temp.Write("elsewhere/keep.txt", "keep");
  temp.Write("victim.txt", "keep");
  const Names elsewhere = Tree("elsewhere");

  // A linked target: the game goes into the folder it names; "Clean first"
  // empties the destination inside it, removing a link there, not what the
  // link names.
  temp.Write("real/game/stale.txt", "stale");
  temp.Write("real/kept.txt", "kept");
  ASSERT_EQ(symlink(temp.Path("elsewhere").c_str(), temp.Path("real/game/into-elsewhere").c_str()), 0);
  ASSERT_EQ(symlink(temp.Path("real").c_str(), temp.Path("link").c_str()), 0);
  DeploySettings& settings = Settings();
  settings.targetFolder.Assign(temp.Path("link/").c_str());
  DeployCounts counts = RunDeploy(nullptr);
  EXPECT_FALSE(counts.refused);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(temp.Read("real/game/notes.txt"), "notes.txt");
  EXPECT_EQ(temp.Read("real/game/stale.txt"), "<missing>");
  EXPECT_EQ(temp.Read("real/kept.txt"), "kept");  // outside the destination
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp.Path("real/game/into-elsewhere"))));
  EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("link")));
  EXPECT_EQ(Tree("elsewhere"), elsewhere);

  // The destination inside the target is a link that leads out: refused.
  ASSERT_TRUE(std::filesystem::create_directories(temp.Path("out")));
  ASSERT_EQ(symlink(temp.Path("elsewhere").c_str(), temp.Path("out/game").c_str()), 0);
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "packed" : "loose");
    Settings().packAsZip = pack;
    dialogs.Expect(0);
    counts = RunDeploy(nullptr);
    EXPECT_TRUE(counts.refused);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "The destination folder leads out of the target folder through a link");
    dialogs.Reset();
    EXPECT_EQ(Tree("elsewhere"), elsewhere);
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("out/game")));
    for (const char* file : {"kavel", "config.txt", "data.vrk"})
      EXPECT_FALSE(std::filesystem::exists(temp.Path("out/") + file)) << file;
  }

  // A link in the target where the program goes is not written through.
  ASSERT_TRUE(std::filesystem::remove(temp.Path("out/game")));
  ASSERT_EQ(symlink(temp.Path("victim.txt").c_str(), temp.Path("out/kavel").c_str()), 0);
  LogRecorder log;
  Settings();
  counts = RunDeploy(nullptr);
  EXPECT_EQ(counts.failed, 1);
  EXPECT_TRUE(log.Contains("out/kavel lies outside the target folder; nothing is written there"));
  EXPECT_EQ(temp.Read("victim.txt"), "keep");
  EXPECT_EQ(temp.Read("out/game/notes.txt"), "notes.txt");
  EXPECT_EQ(temp.Read("beside.txt"), "keep");
}

TEST_F(DeployTest, ArchiveMemberNamesStayRelative) {
  temp.Write("src/a.txt", "a");
  ASSERT_TRUE(std::filesystem::create_directories(temp.Path("out")));
  ZipWriter* zip = CreateZip(temp.Path("out/data.vrk").c_str());
  ASSERT_NE(zip, nullptr);
  for (const char* name : {"../evil.txt", "/evil.txt", "game/../../evil.txt", "game/..", "c:/evil.txt", "\\evil.txt",
                           "game/", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ZipAdd(zip, name, "a.txt"));
  }
  EXPECT_TRUE(ZipAdd(zip, "./game//ok.txt", "a.txt"));
  EXPECT_TRUE(CloseZip(zip));
  EXPECT_EQ(Read(temp.Path("out/data.vrk/game/ok.txt")), "a");
  EXPECT_EQ(Tree("out"), Names{"data.vrk"});
  EXPECT_EQ(temp.Read("evil.txt"), "<missing>");
}

TEST_F(DeployTest, ScriptSourcesGoOnlyWhereTheirCachesStandIn) {
  WriteGame();
  // A code cache starts with its cache version and the global declaration
  // checksum it was made for.
  auto cacheHeader = [](uint32_t checksum) {
    std::string bytes;
    for (uint32_t word : {uint32_t(kScriptCacheVersion), checksum})
      for (int shift = 0; shift < 32; shift += 8) bytes += char((word >> shift) & 0xFF);
    return bytes + "code";
  };
  const std::string current = cacheHeader(GetGlobalDeclarationChecksum());
  for (const char* file : {"logic/cached.script", "logic/cached.sym", "logic/cached.dat", "logic/stale.script",
                           "logic/stale.sym", "logic/foreign.script", "logic/foreign.sym", "logic/hud_20.dat",
                           "logic/hud_20.png", "logic/tuning.db"})
    temp.Write(std::string("src/game/") + file, file);
  temp.Write("src/game/logic/cached.bin", current);
  temp.Write("src/game/logic/stale.bin", current);
  temp.Write("src/game/logic/foreign.bin", cacheHeader(GetGlobalDeclarationChecksum() + 1));
  // cached.script and foreign.script are older than their code caches,
  // stale.script newer.
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const char* file : {"cached.script", "foreign.script", "stale.bin"})
    ASSERT_EQ(utimensat(AT_FDCWD, temp.Path(std::string("src/game/logic/") + file).c_str(), old, 0), 0);
  Settings();
  EXPECT_EQ(RunDeploy(nullptr).failed, 0);
  // The listing (cached.dat) goes; the glyph file and the database stay.
  EXPECT_EQ(Tree("out/game/logic"),
            (Names{"cached.bin", "cached.sym", "foreign.bin", "foreign.script", "foreign.sym", "hud_20.dat",
                   "hud_20.png", "stale.bin", "stale.script", "stale.sym", "tuning.db"}));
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
    DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);
    EXPECT_EQ(dialog.counts.failed, 1);
    EXPECT_EQ(dialog.currentFileText, "1 files failed");
    EXPECT_TRUE(log.Contains("game/broken.txt failed"));
    EXPECT_EQ(dialog.counts.files, 10);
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
  EXPECT_EQ(counts.files, 9);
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

TEST_F(DeployTest, TheRealProgramIsCopiedStrippedAndRunnable) {
  WriteGame();
  SetDeployProgramFile("");
  Settings().packAsZip = true;
  EXPECT_EQ(RunDeploy(nullptr).failed, 0);
  struct stat copy, self;
  ASSERT_EQ(stat(temp.Path("out/kavel").c_str(), &copy), 0);
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  // This test program carries line tables, which the copy leaves behind.
  EXPECT_LT(copy.st_size, self.st_size);
  EXPECT_EQ(copy.st_mode & 0777, 0755u);
  EXPECT_TRUE(platform::RunProgramAndWait({temp.Path("out/kavel"), "--gtest_filter=-*"}));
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
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kPackIntoExecutable);
      EXPECT_FALSE(dialog.IsChecked(DeployDialog::kPackIntoExecutable));
      dialog.SetChecked(DeployDialog::kPackAsZip, true);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kPackAsZip);
      dialogs.Expect(0, temp.Path("out2"));
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kBrowseTarget);
      EXPECT_EQ(dialogs.Shown().back().title, "Choose target directory");
      EXPECT_EQ(dialog.targetFolderText, temp.Path("out2/"));
      dialog.excludeExtensionsEdit = "ds;db;psd;ttf;txt";
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kCancel);
    } else {
      EXPECT_TRUE(dialog.IsChecked(DeployDialog::kPackAsZip));
      EXPECT_EQ(dialog.excludeExtensionsEdit, "ds;db;psd;ttf;txt");
      EXPECT_EQ(dialog.targetFolderText, temp.Path("out2/"));
      EXPECT_TRUE(dialog.IsEnabled(DeployDialog::kOk));
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kCancel);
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
  EXPECT_EQ(counts.files, 8);
  EXPECT_EQ(counts.excludedFiles, 6);  // as without the atlas: the part is in neither count
  EXPECT_EQ(temp.Read("out/game/tex/b.png"), "<missing>");
  EXPECT_EQ(temp.Read("out/game/tex/c.bmp"), "tex/c.bmp");
}

}  // namespace
