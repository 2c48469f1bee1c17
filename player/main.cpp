// The game player: starts in the game's folder (the working folder), plays
// its "autorun" scene until the window closes or the game switches its scene
// root off, and shuts down.
//
// Options of our own, taken out before the rest of the command line is handed
// to the platform:
//   --frames N  ends the run after N frames, as an orderly end (headless runs)
//   --seconds S ends the run once S seconds of frame time have been played
//   --log       sends log lines to standard error
//   --editor    starts the editor: the game folder's configuration decides
//               whether it plays as a game ("standalone") or is edited
//   --replay FILE  plays the keyboard input recorded in FILE (app/InputReplay.h),
//               injected into the window system before each frame's input poll
//   --fixed-step S every frame is S seconds of frame time (0.02 when replaying
//               and no step is given), so a run repeats exactly; a replayed
//               run logs its rigid bodies' hash at the end
// Exit status 0 after an orderly run, 1 when start-up failed, 2 for a bad
// command line or an unusable recording (its bad lines are printed).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CrashReport.h"
#include "app/CreatePlatform.h"
#include "app/InputReplay.h"
#include "app/PlayerLoop.h"
#include "app/StartUp.h"
#include "core/Log.h"
#include "platform/audio/AudioOutput.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneGlobals.h"

namespace {

void LogToStandardError(const char* channel, const char* text) {
  if (channel && *channel)
    std::fprintf(stderr, "[%s] %s\n", channel, text);
  else
    std::fprintf(stderr, "%s\n", text);
}

struct PlayerOptions {
  long frames = -1;      // no limit
  double seconds = -1.0;  // no limit
  bool log = false;
  bool editor = false;
  std::string replay;        // "" : no recording
  double fixedStep = -1.0;   // negative: measured frame time
  std::string commandLine;
};

// The frame time a replay takes when the command line names none.
constexpr double kReplayFrameSeconds = 0.02;

bool ParseOptions(int argc, char** argv, PlayerOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--log") {
      options.log = true;
    } else if (argument == "--editor") {
      options.editor = true;
    } else if (argument == "--frames") {
      char* end = nullptr;
      options.frames = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
      if (!end || *end || options.frames < 0) {
        std::fprintf(stderr, "kavel: --frames needs a number of frames\n");
        return false;
      }
    } else if (argument == "--seconds") {
      char* end = nullptr;
      options.seconds = i + 1 < argc ? std::strtod(argv[++i], &end) : -1.0;
      if (!end || *end || !(options.seconds >= 0.0)) {
        std::fprintf(stderr, "kavel: --seconds needs a number of seconds\n");
        return false;
      }
    } else if (argument == "--replay") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "kavel: --replay needs the file of a recording\n");
        return false;
      }
      options.replay = argv[++i];
    } else if (argument == "--fixed-step") {
      char* end = nullptr;
      options.fixedStep = i + 1 < argc ? std::strtod(argv[++i], &end) : -1.0;
      if (!end || *end || !(options.fixedStep > 0.0 && options.fixedStep <= 1.0)) {
        std::fprintf(stderr, "kavel: --fixed-step needs a frame time in seconds (above 0, at most 1)\n");
        return false;
      }
    } else {
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += argument;
    }
  }
  if (!options.replay.empty() && options.fixedStep < 0.0) options.fixedStep = kReplayFrameSeconds;
  return true;
}

// The recording named on the command line, its bad lines printed whether or
// not the run logs.
bool LoadRecording(const std::string& path, InputRecording& recording) {
  LogSink previous = SetLogSink(LogToStandardError);
  SetLogMask("error");
  bool loaded = recording.Load(path);
  SetLogMask("");
  SetLogSink(previous);
  if (!loaded) std::fprintf(stderr, "kavel: the input recording \"%s\" is not usable\n", path.c_str());
  return loaded;
}

}  // namespace

int main(int argc, char** argv) {
  PlayerOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  PlayerLoop loop;
  loop.maxFrames = options.frames;
  loop.maxSeconds = options.seconds;
  if (!options.replay.empty()) {
    InputRecording recording;
    if (!LoadRecording(options.replay, recording)) return 2;
    loop.replay = std::make_unique<InputReplay>(std::move(recording));
  }
  if (options.log) {
    SetLogSink(LogToStandardError);
    // Every channel: a run that asks for the log wants its errors and warnings too.
    SetLogMask("info,warning,error,fatal");
  }
  // The sound library speaks only when the log is asked for.
  platform::ShowAudioLibraryMessages(options.log);
  InstallExceptionFilter();

  LinuxPlatform* platform = nullptr;
  const bool started = StartUp(
      [&]() -> Platform* {
        platform = CreateLinuxPlatform(options.commandLine);
        return platform;
      },
      CreateRenderDevice, options.log,
      options.editor ? EditorInterfaceStarter([&](Platform&) { StartDisplayEditorInterface(*platform); })
                     : EditorInterfaceStarter());
  if (started && platform) {
    if (options.fixedStep > 0.0) platform->SetFixedFrameTime(float(options.fixedStep));
    if (loop.replay) LogPrintf("kavel: replaying \"%s\"", options.replay.c_str());
    platform->SetIdleCallback([&] { return loop.Frame(); });
    platform->RunLoop();
    LogPrintf("kavel: %ld frames played in %.1f s", loop.Frames(), loop.Played());
    // What a replayed run left behind, for comparing two plays of a recording.
    if (loop.replay) LogPrintf("kavel: rigid bodies' hash %016llx", (unsigned long long)HashRigidBodies(SceneRoot));
  }
  Shutdown();
  RestoreExceptionFilter();
  return started ? 0 : 1;
}
