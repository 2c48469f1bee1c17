#pragma once
// The editor run's undo manager (UndoManager.h): installed at start-up, it
// records a step for every "addundolabel" event and its moves keep the Edit
// menu's "Undo" and "Redo" items, the window title and the toolbar up to date.
// Main thread only.

// Creates and installs the manager, its memory limit from the "undo_memory"
// setting in MB (default 256), subscribed to "addundolabel", followed by the
// menus, and the mock-up editing told when a snapshot is being restored.
// Idempotent.
void InstallEditorUndoManager(int memoryLimitMb);
// Uninstalls and deletes it (shutdown, tests).
void RemoveEditorUndoManager();
