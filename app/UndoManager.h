#pragma once
// The editor's undo manager as the scene commands and the window title see
// it: the scene's modified mark. The manager itself (whole-scene snapshots,
// undo and redo) comes with the editor; until then nothing creates one, the
// pointer stays null and closing a scene never asks to save it. Every user
// checks the pointer first. Main thread only.
class UndoManager {
 public:
  virtual ~UndoManager() = default;
  // The scene differs from its file: shown in the title, asked about on close.
  virtual bool IsModified() const = 0;
  virtual void SetModified(bool modified) = 0;
  // The menu's "Undo" and "Redo"; a manager without history does nothing.
  virtual void Undo() {}
  virtual void Redo() {}
};

// The installed manager or null. Not owned.
UndoManager* GetUndoManager();
void SetUndoManager(UndoManager* manager);
