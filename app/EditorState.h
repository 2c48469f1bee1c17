#pragma once
// Editor state helpers the shell's commands call: the recent-files list, the
// window title, screenshots and the brackets around the editor's own modal
// dialogs. Placeholders until they are written.

// Puts path at the top of the recent-files list.
void AddRecentFile(const char* path);
// Sets the main window's title from the current scene path.
void UpdateWindowTitle();
// Saves the next numbered screenshot with the given extension ("bmp").
void TakeScreenshot(const char* extension);
// Bracket the editor's own modal dialogs.
void BeginModalDialog();
void EndModalDialog();
