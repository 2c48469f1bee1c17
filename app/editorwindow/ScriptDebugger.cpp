/*
 * Implements the script debugger dialog node. Construction subscribes it to selection changes and
 * docks it beside the console. Each update runs the dialog update, then polls the model and raises
 * a redraw request when the model reports a change. The selection handler turns the id in the
 * event block into an entity for the model. RegisterScriptDebuggerClass builds the class record
 * once, under Dialog, and binds the selection handler as a script method.
 */
#include "app/editorwindow/ScriptDebugger.h"

#include "app/editorwindow/PaneWindow.h"
#include "core/ClassType.h"
#include "core/NativeBinding.h"
#include "core/ObjectRef.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

ClassType* ScriptDebugger::ClassRecord = nullptr;

ScriptDebugger::ScriptDebugger() {
  SubscribeToEvent("selectionhaschanged", this);
  DockBesideConsole();
}

// Prefers the pane of the first EditorConsole instance and falls back to the main view; with
// neither, no split position is set. The split position is half the chosen pane's current width,
// so a pane 800 wide gives 400.
void ScriptDebugger::DockBesideConsole() {
  Pane* framePane = nullptr;
  ClassType* console = FindClass("EditorConsole");
  if (Entity* first = console ? console->GetInstance(0) : nullptr) {
    SetParentFrame(first->GetId());
    if (Dialog* parent = FrameDialog(first->GetId())) framePane = parent->GetPane();
  }
  if (!framePane) framePane = GetDialogMainView();
  SetSplitSide(DIALOG_SPLIT_RIGHT);
  if (framePane) SetSplitPos(framePane->GetSize().x / 2);
  // A node made during a scene load or an undo restore does not dock here; every other node docks
  // at once.
  if (ScenePhase != SCENEPHASE_LOADING && ScenePhase != SCENEPHASE_UNDO_RESTORE) Dock();
}

// The shown script goes before the window (the node's own subscriptions go
// with the object).
ScriptDebugger::~ScriptDebugger() { model.Show(nullptr); }

void ScriptDebugger::Update(float timeStep, int mode) {
  Dialog::Update(timeStep, mode);
  if (model.Update()) redrawRequested = true;
}

void ScriptDebugger::OnSelectionChanged(Word* block) {
  // A null block or a zero id is ignored, so the model only hears of a real selection.
  ObjectId id = block ? ObjectId(uint32(block[1])) : 0;
  if (!id) return;
  model.OnSelectionChanged(dynamic_cast<Entity*>(ObjectRef::FromId(id).Get()));
}


void RegisterScriptDebuggerClass() {
  // A second call returns at once, so the class record is made only once.
  if (ScriptDebugger::ClassRecord) return;
  RegisterDialogClass();
  auto* type = new ClassType(
      "ScriptDebugger", [] { return static_cast<Entity*>(new ScriptDebugger); }, &ScriptDebugger::ClassRecord);
  ScriptDebugger::ClassRecord = type;
  type->SetParent(Dialog::ClassRecord);
  type->SetCategory("Editor");
  type->SetFlags((type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE)) | CLASS_UPDATE_IN_EDITOR);
  type->AddMethod("selectionhaschanged(entity)", Native<&ScriptDebugger::OnSelectionChanged>, FUNCTION_METHOD);
}
