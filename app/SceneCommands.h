#pragma once
// The commands that replace, save and run the one loaded scene: load a scene
// file as the new root (with its game folder's "game_cfg.txt" and
// "atlases.txt"), save it, close it, autosave in rotation and recover the
// newest autosave, start and stop play. The editor's menus, the main loop and
// start-up call them; all run on the main thread.
//
// Paths name files through the file system. A path whose resolved form would
// not fit in 259 characters is refused (logged) rather than cut, since the cut
// path would name another file.
#include <string>
#include <vector>

// ReloadResources, the menu's "Reload resources" and a step of PlayGame.
#include "resources/ResourceRegistry.h"

class ResourceRef;

// Save flags.
enum : int {
  SCENE_SAVE_SET_CURRENT_PATH = 0x01,   // on success the path becomes the current scene path
  SCENE_SAVE_NEAREST_CLASS = 0x02,      // writer flag SCENE_NEAREST_CLASS
  SCENE_SAVE_LOG = 0x04,                // log "Scene saved as '%s'"
  SCENE_SAVE_WITH_BRANCHES = 0x40,      // branch contents written, no "savebranch" event
  SCENE_SAVE_PLAIN_IDS = 0x80,          // ids written as plain numbers
  SCENE_SAVE_CLEAR_MODIFIED = 0x100,    // on success the undo manager's modified mark is cleared
  // What the callers pass.
  SCENE_SAVE_COMMAND = 0x10D,
  SCENE_SAVE_AUTOSAVE = 0xD0,
  SCENE_SAVE_PLAY = 0x10,
  SCENE_SAVE_STANDALONE = 0x12,
};

// Load flags.
enum : int {
  SCENE_LOAD_SET_CURRENT_PATH = 0x01,  // the path becomes current and tops the recent files
  SCENE_LOAD_LOG = 0x04,               // log "Scene '%s' loaded"
  SCENE_LOAD_PLAIN_IDS = 0x80,         // ids read as plain numbers
  SCENE_LOAD_NEAREST_CLASS = 0x200,    // unknown classes made as their nearest creatable base
  // What the callers pass.
  SCENE_LOAD_COMMAND = 0x105,          // open dialog, recent files, play
  SCENE_LOAD_AUTORUN = 0x305,          // autorun, play standalone
  SCENE_LOAD_NEW_SCENE = 0x104,
  SCENE_LOAD_RECOVER = 0x1C4,
};

// Saves the scene root to path, or asks for a path when it is empty (a chosen
// name without an extension gets ".scene"); false when the dialog or a
// "savebranch" receiver cancelled, there is no scene or the file was not
// written.
bool SaveScene(const char* path, int saveFlags);
// Closes the current scene, asking to save it when the undo manager marks it
// modified (unless noQuestion or a game plays); false when the user cancelled
// or the save failed, and the scene is then kept.
bool AskSaveScene(bool noQuestion);
// Closes the current scene and loads path (or the file the open dialog
// answers when it is empty) as the new root, after merging its game folder's
// configuration. False only when nothing was done (dialog or close question
// cancelled, path refused); a file that fails to load is logged, leaves no
// scene and the previous current path, and still answers true.
bool LoadScene(const char* path, int loadFlags);
void SaveCurrentScene();
void SaveSceneAs();
void OpenSceneDialog();
// Saves the scene as "autosave0.scene" .. "autosave2.scene" in rotation.
void AutoSave();
// Loads the newest of the three autosaves, when there is one.
void RecoverAutosave();
// Saves the scene as it stands ("play.scene", and "standalone.scene" which a
// standalone play then reloads as a fresh scene) and starts the game unless a
// "play" receiver cancels.
void PlayGame(bool standalone);
// Ends the game being played and discards the played scene.
void StopGame();

// The folder ('/'-terminated, resource-relative) nearest above the scene file
// that holds "game_cfg.txt", or "" when none does.
std::string FindGameFolder(const char* scenePath);

// Resources held across the replacement of a scene.
using HeldResources = std::vector<ResourceRef*>;
// Adds a reference to every registered resource (registry order), takes its
// id away (ids start afresh with the next scene) and lists it.
void HoldAllResources(HeldResources& held);
// Releases each listed resource once and empties the list.
void ReleaseHeldResources(HeldResources& held);

// No current path, autosave number 0 (test fixtures).
void ResetSceneCommands();
