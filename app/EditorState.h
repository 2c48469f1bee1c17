#pragma once
// Editor state helpers the shell's commands call: the recent-files list and
// the last folder per file kind (both kept in the editor settings store
// "init.txt"), the main window's title, screenshots and the brackets around
// the editor's own modal dialogs. Without an editor settings store the list
// and the folders are neither read nor changed. Main thread only.

// The game's name: the main window's title, followed by the scene's path.
constexpr const char* kGameTitle = "Zentrobe";

// Puts path at the top of the recent-files list ("recent_file1" ..
// "recent_file9", as many places as "recent_files" says, 3 when missing and
// at most 9): the entries above its old place, or all others when it was not
// listed, move down one place and the last place drops out.
void AddRecentFile(const char* path);
// Sets the main window's title: the game's name, then " (" path ")" while a
// scene path is current, then "*" while the undo manager marks the scene
// modified. Nothing without a platform.
void UpdateWindowTitle();
// Saves the next numbered screenshot with the given extension ("bmp").
void TakeScreenshot(const char* extension);
// Bracket the editor's own modal dialogs; they nest.
void BeginModalDialog();
void EndModalDialog();
// How many modal dialogs are open now (0 outside any).
int GetModalDialogDepth();
// Makes the scene's last-folder-per-kind seam remember folders in the editor
// settings store: kind + "_folder", resolved by the file system when read.
// Start-up calls it once.
void InstallEditorKindFolders();
