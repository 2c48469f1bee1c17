#pragma once
// The shell's answers to the subsystems below it (scene/ShellServices.h): the
// platform object of the run (GlobalPlatform) for frames, clock, client area
// and cursor, the editor's menus and the current scene path.
// Without a platform the answers are those of the null services. The class
// list installs them with the scene classes.
void InstallPlatformShellServices();
