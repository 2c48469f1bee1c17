#pragma once
// The commands that replace, save and run the one loaded scene: load a scene
// file as the new root (with its game folder's "game_cfg.txt" and
// "atlases.txt"), save it, close it, autosave in rotation and recover the
// newest autosave, start and stop play. The editor's menus, the main loop and
// start-up call them; all run on the main thread.
//
// Save flags: 0x01 the saved path becomes the current scene path, 0x02 writer
// flag 0x400, 0x04 log the save, 0x40 branch contents included and no
// "savebranch" event, 0x80 writer base flags 0x823, 0x100 clear the undo
// manager's modified flag. Load flags: 0x01 current path and recent files,
// 0x04 log the load, 0x80 loader flags 0x21, 0x200 loader flag 0x400.

// Saves the scene root to path, or asks for a path when it is empty; false when
// the dialog or a "savebranch" receiver cancelled or the file was not written.
bool SaveScene(const char* path, int saveFlags);
// Closes the current scene, asking to save it when it changed (unless
// noQuestion); false when the user cancelled or the save failed.
bool AskSaveScene(bool noQuestion);
// Closes the current scene and loads path (or the file the open dialog
// answers when it is empty) as the new root.
bool LoadScene(const char* path, int loadFlags);
void SaveCurrentScene();
void SaveSceneAs();
void OpenSceneDialog();
// Saves the scene as "autosave0.scene" .. "autosave2.scene" in rotation.
void AutoSave();
// Loads the newest of the three autosaves, when there is one.
void RecoverAutosave();
void PlayGame(bool standalone);
// Ends the game being played and discards the played scene.
void StopGame();
// The current scene path ("" before the first load or save).
const char* GetCurrentScenePath();
