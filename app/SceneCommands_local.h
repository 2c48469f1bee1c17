#pragma once
// What the scene-command files share: the current scene path, the checks and
// dialogs every command uses, and closing the scene.
#include <string>

#include "core/FixedString.h"

namespace scene_commands {


// True when the file system can name path without cutting it; otherwise logs
// why operation refuses it.
bool PathFits(const char* operation, const std::string& path);

// Opens the scene file dialog (open or save) in the folder last used for
// scenes, bracketed as a modal dialog. "" when cancelled or without platform.
std::string AskForScenePath(bool open);
// Remembers the folder of a chosen scene file for the next dialog.
void RememberSceneFolder(const std::string& path);

// Destroys the scene root, when there is one, and leaves SceneRoot null.
void DestroySceneRoot();
// Clears the undo manager's modified mark, when there is a manager.
void ClearModifiedMark();

// SaveScene that tells why it failed (cause may be null).
bool SaveSceneExplained(const char* path, int saveFlags, std::string* cause);

}  // namespace scene_commands
