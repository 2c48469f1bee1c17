// Time and game state in the built-in function library: the frame's time
// step, the platform's frame counter, clock and client size, and pausing and
// stopping the game.
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"
#include "script/ScriptFunctions.h"

namespace script_library {

float GetFrameTime() { return UpdateTimeStep; }

int32 GetTotalFrameCount() { return int32(GetShellServices().GetFrameCount()); }

int32 GetTotalMilliSeconds() {
  // Wraps like every script int after about 24 days of running.
  return int32(uint32_t(uint64_t(GetShellServices().GetTimeSeconds() * 1000.0)));
}

int2 GetWindowSize() { return GetShellServices().GetClientSize(); }

void PauseGame() { GamePaused = true; }

void UnpauseGame() { GamePaused = false; }

// Switching the scene root off is how the main loop sees a game end: the
// editor goes back to editing, a standalone game quits.
void StopGame() {
  if (SceneRoot) SceneRoot->SetEnabled(false);
}

bool IsPlaying() { return GamePlaying; }

}  // namespace script_library
