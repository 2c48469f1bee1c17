/*
 * Owns the editor's single UndoManager and the hidden UndoLabelListener entity that feeds it.
 * Install registers the listener's class once, creates the manager with its memory limit, and
 * links it to the menus, the "addundolabel" event and the snapshot-restoring query before making
 * it the current manager. Remove undoes those links in reverse and deletes both objects, but keeps
 * the class record for a later install.
 */
#include "app/EditorUndo.h"

#include "app/EditorMenus.h"
#include "app/UndoManager.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/IdRegistry.h"
#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "editor/MockupEditing.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"

namespace {

// Hears "addundolabel" (node, label) for the installed manager.
class UndoLabelListener : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  // block[0] carries the node's id and block[1] the label pointer. The step is added even if no
  // node has that id.
  void OnAddUndoLabel(Word* block) {
    UndoManager* manager = GetUndoManager();
    if (!manager) return;
    Node* node = FindNodeById(ObjectId(uint32(block[0])));
    manager->AddStep(node, WordToPointer<const char>(block[1]));
  }
};

UndoManager* g_editorManager = nullptr;
UndoLabelListener* g_listener = nullptr;

// False while no editor manager exists.
bool EditorManagerRestoring() { return g_editorManager && g_editorManager->IsRestoring(); }

}  // namespace

void InstallEditorUndoManager(int memoryLimitMb) {
  if (g_editorManager) return;
  // The class record outlives RemoveEditorUndoManager, so a reinstall reuses it instead of
  // registering the class again.
  if (!UndoLabelListener::ClassRecord) {
    auto* type = new ClassType("UndoLabelListener", nullptr, &UndoLabelListener::ClassRecord);
    UndoLabelListener::ClassRecord = type;
    type->SetParent(Entity::ClassRecord);
    type->SetFlags(type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE));
    type->AddMethod("addundolabel(entity,string)", Native<&UndoLabelListener::OnAddUndoLabel>, FUNCTION_HANDLER);
  }
  g_editorManager = new UndoManager;
  if (memoryLimitMb <= 0) memoryLimitMb = 256;
  // Megabytes to bytes: the default 256 becomes 256 << 20 = 268435456.
  g_editorManager->SetMemoryLimit(size_t(memoryLimitMb) << 20);
  g_editorManager->Reset();
  // From here on, each move of the stack updates the Undo and Redo items, the title and the
  // toolbar.
  g_editorManager->SetChangeListener(&UpdateUndoMenu);
  g_listener = new UndoLabelListener;
  SubscribeToEvent("addundolabel", g_listener);
  SetSnapshotRestoringQuery(&EditorManagerRestoring);
  SetUndoManager(g_editorManager);
}

void RemoveEditorUndoManager() {
  if (!g_editorManager) return;
  // The global is cleared only if it still points at this manager, so a manager installed by other
  // code stays in place.
  if (GetUndoManager() == g_editorManager) SetUndoManager(nullptr);
  SetSnapshotRestoringQuery(nullptr);
  if (g_listener) {
    // The listener is unsubscribed before it is deleted.
    UnsubscribeFromAllEvents(g_listener);
    delete g_listener;
  }
  g_listener = nullptr;
  delete g_editorManager;
  g_editorManager = nullptr;
}
