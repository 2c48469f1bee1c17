// The demo deployed through the dialog, end to end: a copy of demo/ played
// once by the player program in its own folder (which leaves its scripts'
// caches there, as a developer's game folder has them), then deployed by
// driving the dialog's commands (fill, browse for the target, options, OK)
// with the dialog's default filters, once loose and once packed into
// "data.vrk". The source folder is then deleted, and each deployed program
// plays the demo's recorded input headless from its target folder alone: it
// ends by itself with all nine coins and leaves every rigid body at the same
// bits as the source's play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "DemoFolder.h"
#include "DeployFixture.h"
#include "app/AppSubsystem.h"
#include "app/DeployDialog.h"
#include "app/LinuxPlatform.h"
#include "app/SceneClasses.h"
#include "platform/ScriptedWindowSystem.h"
#include "common/TempFolder.h"
#include "core/GlobalState.h"

namespace {

constexpr int kDeployWidth = 320;
constexpr int kDeployHeight = 240;

// What one headless play of the recording printed, and how it ended.
struct Play {
  std::string output;
  int status = -1;
};

Play PlayRecording(const std::string& folder, const std::string& program, const std::string& recording) {
  const std::string command = "cd '" + folder + "' && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 " +
                              "XDG_DATA_HOME='" + folder + "' '" + program + "' --replay '" + recording +
                              "' --fixed-step 0.02 --seconds 40 --log 2>&1";
  Play play;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return play;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) play.output += buffer;
  const int status = pclose(pipe);
  play.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return play;
}

// The hash the play logged ("kavel: rigid bodies' hash <16 hex digits>"), or "".
std::string BodiesHash(const Play& play) {
  const std::string key = "kavel: rigid bodies' hash ";
  size_t at = play.output.find(key);
  return at == std::string::npos ? "" : play.output.substr(at + key.size(), 16);
}

class DeployDemoTest : public DeployFixture {};

TEST_F(DeployDemoTest, TheDeployedDemoPlaysFromItsFolderAloneLooseAndPacked) {
  namespace fs = std::filesystem;
  TempFolder kept;  // what outlives the source: the recording and the targets
  CopyDemoFolder(temp.Path("src/"), kDeployWidth, kDeployHeight);
  fs::copy_file(temp.Path("src/demo_input.txt"), kept.Path("demo_input.txt"));
  const std::string recording = kept.Path("demo_input.txt");

  const Play source = PlayRecording(temp.Path("src/"), KAVEL_PLAYER_PATH, recording);
  ASSERT_EQ(source.status, 0) << source.output;
  ASSERT_NE(source.output.find("round over: score 9"), std::string::npos) << source.output;
  const std::string hash = BodiesHash(source);
  ASSERT_EQ(hash.size(), 16u) << source.output;
  ASSERT_TRUE(fs::exists(temp.Path("src/referee.bin"))) << "the play left no script caches";

  ASSERT_TRUE(config.Load(temp.Path("src/config.txt").c_str()));
  // Every class the player has, so that its script caches are this
  // program's too (their global declaration checksum).
  RegisterAppSubsystem();  // its resets undo what the classes install
  ResetGlobalState();
  RegisterSceneClasses();
  OpenScene("demo.scene");
  platform::ScriptedWindowSystem windows;
  LinuxPlatform linuxPlatform{windows};  // answers "Browse.." through the dialog answerer
  GlobalPlatform = &linuxPlatform;
  SetDeployProgramFile(KAVEL_PLAYER_PATH);
  struct Target {
    std::string folder;
    bool pack;
  } targets[] = {{kept.Path("loose/"), false}, {kept.Path("packed/"), true}};
  for (const Target& target : targets) {
    SCOPED_TRACE(target.folder);
    int shown = 0;
    SetDeployDialogRunner([&](DeployDialog& dialog) {
      ++shown;
      EXPECT_EQ(dialog.gameFolderText, "");  // the demo has no "game_cfg.txt": the whole folder goes
      EXPECT_EQ(dialog.excludeExtensionsEdit, "ds;psd;ttf");
      EXPECT_TRUE(dialog.IsChecked(DeployDialog::kLeaveOutScriptSource));
      dialogs.Expect(0, target.folder);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kBrowseTarget);
      EXPECT_EQ(dialog.targetFolderText, target.folder);
      // A window, not the whole screen, and loose or packed.
      dialog.SetChecked(DeployDialog::kFullscreen, false);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kFullscreen);
      dialog.SetChecked(DeployDialog::kPackAsZip, target.pack);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kPackAsZip);
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kOk);
      EXPECT_FALSE(dialog.counts.refused);
      EXPECT_EQ(dialog.counts.failed, 0);
      EXPECT_GT(dialog.counts.files, 20);
      EXPECT_EQ(dialog.cancelLabel, "Close");
      DeployDialogProc(dialog, DEPLOY_DIALOG_COMMAND, DeployDialog::kCancel);
    });
    ShowDeployDialog();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GetOpenDeployDialog(), nullptr);
  }

  // The loose folder: the script caches stand in for the sources, the
  // listings stay behind, the font's glyph file and the database go.
  const std::string loose = kept.Path("loose/");
  for (const char* file : {"referee.bin", "referee.sym", "hud_20.dat", "tuning.db", "demo.scene", "config.txt"})
    EXPECT_TRUE(fs::exists(loose + file)) << file;
  for (const char* file : {"referee.script", "referee.dat"}) EXPECT_FALSE(fs::exists(loose + file)) << file;
  // The program went without its debug information: smaller than the built one,
  // by how much depends on the build (line tables alone, or a sanitizer's code).
  struct stat program, copy;
  ASSERT_EQ(stat(KAVEL_PLAYER_PATH, &program), 0);
  ASSERT_EQ(stat((loose + "kavel").c_str(), &copy), 0);
  EXPECT_LT(copy.st_size, program.st_size);
  const std::string packed = kept.Path("packed/");
  EXPECT_TRUE(fs::exists(packed + "data.vrk"));
  EXPECT_FALSE(fs::exists(packed + "config.txt"));

  GlobalPlatform = nullptr;
  fs::remove_all(temp.Path("src"));
  for (const Target& target : targets) {
    SCOPED_TRACE(target.folder);
    const Play deployed = PlayRecording(target.folder, target.folder + "kavel", recording);
    EXPECT_EQ(deployed.status, 0) << deployed.output;
    EXPECT_NE(deployed.output.find("round over: score 9"), std::string::npos) << deployed.output;
    EXPECT_EQ(deployed.output.find("is missing"), std::string::npos) << deployed.output;
    EXPECT_EQ(deployed.output.find("Missing resource"), std::string::npos) << deployed.output;
    EXPECT_EQ(BodiesHash(deployed), hash) << deployed.output;
  }
}

}  // namespace
