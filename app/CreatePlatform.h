#pragma once
// The factory start-up hands the platform: the Linux platform over the SDL2
// backend. It logs the video driver that runs, and why it fell back to the
// "offscreen" driver when the chosen one failed.
#include "app/LinuxPlatform.h"

#include <string>

// Null, with the cause logged, when no video driver starts. The command line
// (the program's arguments joined by blanks) decides the start-up folder.
LinuxPlatform* CreateLinuxPlatform(const std::string& commandLine = "");

// Brings the editor's interface up on the platform's main window: ImGui over
// SDL2 and the OpenGL device's presents (start-up's editor starter).
void StartDisplayEditorInterface(LinuxPlatform& platform);
