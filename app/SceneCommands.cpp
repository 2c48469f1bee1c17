#include "app/SceneCommands.h"

// Placeholders until the scene commands are written: nothing is saved,
// loaded or played.
bool SaveScene(const char*, int) { return false; }
bool AskSaveScene(bool) { return true; }
bool LoadScene(const char*, int) { return false; }
void SaveCurrentScene() {}
void SaveSceneAs() {}
void OpenSceneDialog() {}
void AutoSave() {}
void RecoverAutosave() {}
void PlayGame(bool) {}
void StopGame() {}
const char* GetCurrentScenePath() { return ""; }
