#pragma once
// Start-up and shutdown of the program: every subsystem registered
// (RegisterAppSubsystem), then every service brought up in one fixed order
// (platform, file system, configuration, window, input, render and
// sound devices, scene classes, the "autorun" scene) and taken down in the
// reverse one. The program always runs as the game player: start-up sets
// "standalone" in the configuration, whatever "config.txt" says.
//
// Configuration keys read here ("config.txt"): "resource_path", "fullscreen",
// "continue_in_background", "continue_minimized", "default_windowpos",
// "default_windowsize", "screenshot", "autorun"; from "init.txt" the editor's
// "editor_windowpos" and "editor_windowsize". Main thread only.
#include <functional>

class Platform;
class RenderDevice;
namespace platform {
struct WindowEvent;
}

// The version the log names at start-up.
constexpr const char* kVersionText = "1.0";

// Makes the platform object (the Linux platform in the player, one over the
// scripted window system in tests); null when it cannot start.
using PlatformFactory = std::function<Platform*()>;
// Makes the render device (the OpenGL-backed one in the player, one over the
// recording backend in tests).
using RenderDeviceFactory = std::function<RenderDevice*()>;

// Brings every service up and installs the main loop as the run loop's
// per-frame callback. False when the platform or the render device could not
// start, or when a standalone run's "autorun" scene could not be loaded (the
// user was told through a dialog); Shutdown is still due. keepLogChannels
// leaves every log channel on (the player's --log), where a game run would
// switch them off.
bool StartUp(const PlatformFactory& makePlatform, const RenderDeviceFactory& makeRenderDevice,
             bool keepLogChannels = false);
// Takes down what start-up made, in reverse order; anything that does not
// exist (after a failed start-up) is skipped. Safe to call twice.
void Shutdown();

// The render device start-up made, or null.
RenderDevice* GetStartUpRenderDevice();

// Answers the main window's messages: a close request first closes the scene
// (asking to save it in the editor; a non-zero answer keeps the window open)
// and remembers the window's placement; paint shows the last frame again.
int MenuCommand(const platform::WindowEvent& event);
// The platform's resize callback: the main window's client area changed, and
// the device's viewport and back buffer follow it.
void ResizeMainView(int x, int y, int width, int height);
