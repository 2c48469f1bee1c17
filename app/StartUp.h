#pragma once
// Start-up and shutdown of the program: every subsystem registered
// (RegisterAppSubsystem), then every service brought up in one fixed order
// (platform, file system, configuration, window, input, render and
// sound devices, scene classes, the "autorun" scene) and taken down in the
// reverse one. A player run always plays: start-up sets "standalone" in the
// configuration, whatever "config.txt" says. An editor run leaves it to the
// configuration, so a shipped game still plays, and otherwise brings up the
// editor's interface (menus, toolbar, panes) before the menus are made.
//
// Configuration keys read here ("config.txt"): "resource_path", "fullscreen",
// "continue_in_background", "continue_minimized", "default_windowpos",
// "default_windowsize", "screenshot", "autorun"; from "init.txt" the editor's
// "editor_windowpos" and "editor_windowsize", and in an editor run its
// "resource_path" (the editor's "Change resource path" stores it there),
// which then wins over "config.txt"'s. Main thread only.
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
// Brings the editor's interface up on the platform, once its main window
// exists (the SDL and OpenGL backend in the program, the null one in tests).
using EditorInterfaceStarter = std::function<void(Platform& platform)>;

// Brings every service up and installs the main loop as the run loop's
// per-frame callback. False when the platform or the render device could not
// start, or when a standalone run's "autorun" scene could not be loaded (the
// user was told through a dialog); Shutdown is still due. keepLogChannels
// leaves every log channel on (the player's --log), where a game run would
// switch them off. With startEditor the run is an editor run: the starter is
// called unless the configuration makes it a standalone or fullscreen game.
bool StartUp(const PlatformFactory& makePlatform, const RenderDeviceFactory& makeRenderDevice,
             bool keepLogChannels = false, const EditorInterfaceStarter& startEditor = nullptr);
// Takes down what start-up made, in reverse order; anything that does not
// exist (after a failed start-up) is skipped. Safe to call twice.
void Shutdown();

// The render device start-up made, or null.
RenderDevice* GetStartUpRenderDevice();
