// The game player program run in a temporary game folder under SDL's
// offscreen driver: an orderly run of a few frames or seconds, a game that switches its
// scene root off, a recording or frame time it refuses, and a start-up that
// cannot find its "autorun" scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "common/TempFolder.h"

namespace {

struct PlayerRun {
  int status = -1;
  std::string output;
};

// Runs the player in folder with arguments; its standard error is captured.
PlayerRun RunPlayer(const std::string& folder, const std::string& arguments) {
  std::string command = "cd '" + folder + "' && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 '" +
                        std::string(KAVEL_PLAYER_PATH) + "' " + arguments + " 2>&1";
  PlayerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const char* kScene = "version = 41\nidsystem = 0\nobj1 {\n\tclass = \"Node\"\n\tname = \"game\"\n\tflags = %d\n}\n";

std::string Scene(int flags) {
  char text[256];
  std::snprintf(text, sizeof text, kScene, flags);
  return text;
}

TEST(PlayerTest, PlaysTheGivenNumberOfFramesAndEndsInOrder) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"level.scene\"\n");
  game.Write("level.scene", Scene(1));
  PlayerRun run = RunPlayer(game.Path(""), "--frames 3 --log");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Scene 'level.scene' loaded"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kavel: 3 frames played"), std::string::npos) << run.output;
  // --log opens every channel of the log, not only its plain lines.
  EXPECT_NE(run.output.find("[info] CreateLinuxPlatform: video driver \"offscreen\""), std::string::npos)
      << run.output;
}

// A limit in seconds plays the frames that fit it, though a frame time such as
// 0.02 is not exact in a float and its sum falls just short of the limit.
TEST(PlayerTest, ALimitInSecondsPlaysTheFramesThatFitIt) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"level.scene\"\n");
  game.Write("level.scene", Scene(1));
  const struct {
    const char* arguments;
    const char* played;
  } cases[] = {
      {"--seconds 1 --fixed-step 0.02", "kavel: 50 frames played"},
      {"--seconds 0.1 --fixed-step 0.02", "kavel: 5 frames played"},
      {"--seconds 0.5 --fixed-step 0.03", "kavel: 17 frames played"},  // the last one runs past the limit
      {"--seconds 0 --fixed-step 0.02", "kavel: 0 frames played"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    PlayerRun run = RunPlayer(game.Path(""), std::string(c.arguments) + " --log");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.played), std::string::npos) << run.output;
  }
}

// --editor brings the drawn editor up unless the game's configuration makes
// the run a standalone game, which then plays as with the player.
TEST(PlayerTest, TheEditorOptionOpensTheEditorUnlessTheGameIsStandalone) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"level.scene\"\n");
  game.Write("level.scene", Scene(1));
  PlayerRun run = RunPlayer(game.Path(""), "--editor --frames 3 --log");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("the editor's interface is up"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kavel: 3 frames played"), std::string::npos) << run.output;
  game.Write("config.txt", "autorun = \"level.scene\"\nstandalone = \"true\"\n");
  run = RunPlayer(game.Path(""), "--editor --frames 3 --log");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("the editor's interface is up"), std::string::npos) << run.output;
  run = RunPlayer(game.Path(""), "--frames 3 --log");
  EXPECT_EQ(run.output.find("the editor's interface is up"), std::string::npos) << run.output;
}

TEST(PlayerTest, AGameWhoseRootIsOffEndsAtItsFirstFrame) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"level.scene\"\n");
  game.Write("level.scene", Scene(0));
  PlayerRun run = RunPlayer(game.Path(""), "--frames 100 --log");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("kavel: 1 frames played"), std::string::npos) << run.output;
}

// A recording with a bad line, or a bad frame time, refuses the run before
// anything starts; the bad line is named by file and line.
TEST(PlayerTest, ABadRecordingOrFrameTimeRefusesToStart) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"level.scene\"\n");
  game.Write("level.scene", Scene(1));
  game.Write("keys.txt", "# opening\n0 down Up\n5 sideways Up\n");
  PlayerRun run = RunPlayer(game.Path(""), "--replay keys.txt --frames 3");
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("keys.txt:3: \"sideways\" is neither \"down\" nor \"up\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("frames played"), std::string::npos) << run.output;
  run = RunPlayer(game.Path(""), "--replay missing.txt --frames 3");
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("missing.txt: the input recording cannot be read"), std::string::npos) << run.output;
  run = RunPlayer(game.Path(""), "--fixed-step 0 --frames 3");
  EXPECT_EQ(run.status, 2) << run.output;
  game.Write("keys.txt", "0 down Up\n2 up Up\n");
  run = RunPlayer(game.Path(""), "--replay keys.txt --frames 3 --log");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("kavel: 3 frames played in 0.1 s"), std::string::npos) << run.output;
}

TEST(PlayerTest, AMissingAutorunSceneEndsStartUpWithStatusOne) {
  TempFolder game;
  game.Write("config.txt", "autorun = \"gone.scene\"\n");
  PlayerRun run = RunPlayer(game.Path(""), "--frames 3 --log");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Could not load scene 'gone.scene'"), std::string::npos) << run.output;
}

}  // namespace
