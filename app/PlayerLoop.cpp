#include "app/PlayerLoop.h"

#include "app/MainLoop.h"
#include "platform/WindowSystem.h"
#include "scene/SceneGlobals.h"

bool PlayerLoop::Frame() {
  if (maxFrames >= 0 && frames_ >= maxFrames) return false;
  if (maxSeconds >= 0.0 && played_ >= maxSeconds) return false;
  if (replay)
    if (platform::WindowSystem* windowSystem = platform::GetWindowSystem()) replay->BeforeFrame(frames_, *windowSystem);
  ++frames_;
  bool goOn = MainLoop();
  played_ += FrameTime;
  return goOn;
}
