#pragma once
// The SDL2 window-system backend. SDL is process-wide, so one backend runs at a
// time; it owns SDL's video, event and game-controller subsystems while it lives.
//
// Video driver: SDL's own choice when there is a display (DISPLAY or
// WAYLAND_DISPLAY is set) or SDL_VIDEODRIVER names a driver, else "offscreen",
// which needs no display. When the chosen driver fails to start, the backend
// falls back to "offscreen" and says so in its start report.
#include <memory>
#include <string>

#include "platform/WindowSystem.h"

namespace platform {

// What starting the backend did, for the caller to log.
struct VideoStartReport {
  std::string driver;          // the driver that runs; "" when none started
  std::string fallbackReason;  // why the chosen driver was abandoned, "" when it was not
  std::string error;           // why no driver started at all
  std::string controllerError; // game controllers unavailable, "" when they are
};

// The driver to ask for: "" for SDL's own choice, else "offscreen". The
// arguments are the values of DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER
// (null when unset).
std::string ChooseVideoDriver(const char* display, const char* waylandDisplay, const char* videoDriver);

// Starts SDL and returns the backend; null when no video driver starts.
std::unique_ptr<WindowSystem> StartSdlWindowSystem(VideoStartReport& report);

// True when a video driver shows windows on a real desktop (not "offscreen"
// or "dummy"); only then may modal boxes be shown with SDL.
bool IsDisplayDriver(const std::string& driver);

}  // namespace platform
