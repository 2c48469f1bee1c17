#pragma once
// The program's two long-lived settings stores: the game configuration
// ("config.txt", with what a scene's "game_cfg.txt" merged into it) and the
// editor's own settings ("init.txt": recent files, last folders, window
// placement). Start-up creates both and shutdown deletes them; until then, and
// in tests that install none, they are null and every reader must cope.
//
// The pointers do not own: whoever assigns one deletes it. The global reset
// only forgets them. Main thread only.
class Settings;

extern Settings* ConfigurationStore;
extern Settings* EditorSettingsStore;

// Forgets both stores without deleting them (part of the global reset).
void ResetSettingsStores();
