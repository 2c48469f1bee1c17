#pragma once
// Loads a scene, branch or settings file and writes it back as the engine's
// writers write it: scenes as the editor's "Save" does, branch files as a
// branch writes its contents, settings as the settings store saves. Files kept
// in that form (the demo game's) show no change when a designer saves them
// unchanged. Needs a started engine (classes, file system); paths go through
// the file system. False, with one logged line, when the file cannot be read
// or written.
#include <string>
#include <vector>

bool ResaveSceneFile(const char* path);
bool ResaveBranchFile(const char* path);
bool ResaveSettingsFile(const char* path);

// The scene (".scene"), branch (".branch") and settings ("config.txt") files
// of a game folder, as paths inside it, in name order; the editor's own files
// there (autosaves, play scenes, "init.txt") are none of them.
std::vector<std::string> ListResavedFiles(const std::string& folder);
// Resaves one file of that list by its kind.
bool ResaveFile(const std::string& path);

// Resaves every file of that list in folder. Brings the engine up headless
// (scripted window system, recording 3D backend) in a copy of the folder
// whose configuration names no "autorun" scene, so nothing plays, and takes
// it down again; the global state is reset before and after. False when the
// engine does not start or any file fails.
bool ResaveGameFolder(const std::string& folder);
