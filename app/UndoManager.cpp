#include "app/UndoManager.h"

namespace {

UndoManager* g_undoManager = nullptr;

}  // namespace

UndoManager* GetUndoManager() { return g_undoManager; }

void SetUndoManager(UndoManager* manager) { g_undoManager = manager; }
