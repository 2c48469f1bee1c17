#pragma once
// Editor state helpers the shell's commands call: the current scene path,
// the recent-files list, the editor colour table and the last folder per file
// kind (kept in the editor settings store "init.txt"), the fixed folder per
// kind ("config.txt"), the file chooser that keeps resource paths relative,
// the main window's title, numbered screenshots, the two kinds of question box
// and the brackets around the editor's own modal dialogs. Without an editor
// settings store the list and the folders are neither read nor changed. Main
// thread only.

#include <cstdint>
#include <string>

#include "core/FixedString.h"
#include "platform/Dialogs.h"

// The two question boxes: a message box with a standard button set
// (MESSAGEBOX_*, answering ANSWER_*) and a choice box with '#'-separated
// buttons (answering the button's index).
using platform::AskUser;
using platform::ShowMessageBox;

// The game's name: the main window's title, followed by the scene's path.
constexpr const char* kGameTitle = "Kavel";

// The path of the scene being edited, "" before the first load or save. The
// scene commands set it (SceneCommands.h); the title and the menus read it.
const char* GetCurrentScenePath();
void SetCurrentScenePath(const char* path);

// The recent-files list's number of places: "recent_files" (a value above 9
// is stored back as 9), 3 when missing.
int GetRecentFilePlaces();
// "recent_file" followed by the place's digit (1..9).
std::string RecentFileKey(int place);
// Puts path at the top of the recent-files list ("recent_file1" ..
// "recent_file9", as many places as "recent_files" says, 3 when missing and
// at most 9): the entries above its old place, or all others when it was not
// listed, move down one place and the last place drops out. A list of no
// places ("recent_files" 0 or less) keeps nothing.
void AddRecentFile(const char* path);

// The editor colour table: 16 colours, "color0".. in "init.txt" as "%08X".
constexpr int kEditorColourCount = 16;
// Reads the stored colours into the first entries in key order (missing keys
// skipped); the rest become 0.
void LoadEditorColours();
// Writes the non-zero entries as "color0", "color1", ... and removes the keys
// after the last one written up to "color15", so a cleared colour stays gone.
void SaveEditorColours();
uint32_t GetEditorColour(int index);
void SetEditorColour(int index, uint32_t colour);

// "config.txt"'s kind + "_base_folder", resolved by the file system, else the
// kind's remembered folder (kind + "_folder" in "init.txt"), else the base
// folder, where the kind's dialogs start.
FixedString GetKindBaseFolder(const char* kind);
// The file dialog's type list for a kind ("Bitmaps\0*.bmp;...\0\0", the form
// platform::ParseFileFilterList reads), kinds compared without regard to
// case; null for a kind without one.
const char* GetFileTypeFilter(const char* kind);
// Asks for a file of the kind (open or save dialog, starting in the kind's
// folder) and answers it relative to the resource path, with "." + kind
// appended to a name without '.'; the kind's folder remembers where it lies.
// A file outside the resource path is taken only when the user answers Yes.
// Empty when cancelled or refused.
FixedString ChooseResourceFile(const char* kind, bool open);

// The folder the "Screenshots" folder is made in ("." from start-up).
void SetScreenshotFolder(const char* folder);
// "<folder>/Screenshots/screenshotNNNN.<extension>" with the lowest number
// whose file does not exist; makes the folder first.
// Sets the main window's title: the game's name, then " (" path ")" while a
// scene path is current, then "*" while the undo manager marks the scene
// modified. Nothing without a platform.
void UpdateWindowTitle();
FixedString NextScreenshotPath(const char* extension);
// Saves the back buffer as the next numbered screenshot with the given
// extension ("bmp"), showing the wait cursor meanwhile; failures are logged.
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
