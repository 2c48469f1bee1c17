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
// Exit status 0 after an orderly run, 1 when start-up failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CrashReport.h"
#include "app/CreatePlatform.h"
#include "app/MainLoop.h"
#include "app/StartUp.h"
#include "core/Log.h"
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
  std::string commandLine;
};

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
    } else {
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += argument;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PlayerOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.log) SetLogSink(LogToStandardError);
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
    long frame = 0;
    double played = 0.0;
    platform->SetIdleCallback([&] {
      if (options.frames >= 0 && frame >= options.frames) return false;
      if (options.seconds >= 0.0 && played >= options.seconds) return false;
      ++frame;
      bool goOn = MainLoop();
      played += FrameTime;
      return goOn;
    });
    platform->RunLoop();
    LogPrintf("kavel: %ld frames played in %.1f s", frame, played);
  }
  Shutdown();
  RestoreExceptionFilter();
  return started ? 0 : 1;
}
