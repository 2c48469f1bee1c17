#pragma once
// The editor's version-control part: loading the optional plug-in library
// named in the game configuration, and the checks a file passes before it is
// opened for editing or overwritten (installed as the scene's SaveCheck).
//
// Check flags: CHECKOUT_MAY_CONTINUE lets the user go on without the check-out
// ("Continue anyway?" instead of a refusal); CHECKOUT_SKIP_PLUGIN leaves the
// plug-in out (a save then only tests the write protection); CHECKOUT_QUIET
// asks nothing: opens for edit at once and, on a failure, answers
// CHECKOUT_MAY_CONTINUE.
#include <cstdint>

class Settings;

enum : int {
  CHECKOUT_MAY_CONTINUE = 1,
  CHECKOUT_SKIP_PLUGIN = 2,
  CHECKOUT_QUIET = 4,
};

// The caption of every version-control box.
constexpr const char* kVersionControlCaption = "Version control message";

// Loads the library named by "version_control_dll" of the configuration (a
// name ending ".dll" takes ".so"; missing or empty: "subversion.so") from the
// program's own folder, checks its exports and installs its object, guarded,
// with SetVersionControl. Failures are logged; false then, and nothing is
// installed.
bool LoadVersionControlPlugIn(const Settings& configuration);

// The start-up step of an editor run: installs the checks, then loads the
// plug-in when the platform offers the editor's menus and the configuration's
// "version_control" is missing or true. A player run keeps the checks that
// allow everything.
void StartVersionControl(bool editorRun, uint32_t platformCapabilities);
// Shutdown: the checks that allow everything again, no plug-in installed (the
// plug-in's object and library stay as they are for the rest of the process).
void StopVersionControl();

// The checks themselves (what the installed SaveCheck answers).
bool VersionControlCheckOutForEdit(const char* path, int flags);
bool VersionControlCheckOutForSave(const char* path, int flags);
