/*
 * Holds the class records of Dialog and ScriptDebugger and the debugger node's behaviour. A
 * debugger subscribes to "selectionhaschanged" when it is made and hands the selected entity to
 * its model. Whenever the model's update reports a change, it asks for a redraw. Each register
 * function runs only once and registers its parent class first.
 */
#include "app/Dialog.h"

#include "core/ClassType.h"
#include "core/NativeBinding.h"
#include "core/ObjectRef.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"

ClassType* Dialog::ClassRecord = nullptr;
ClassType* ScriptDebugger::ClassRecord = nullptr;

ScriptDebugger::ScriptDebugger() { SubscribeToEvent("selectionhaschanged", this); }

// The shown script goes before the window (the node's own subscriptions go
// with the object).
ScriptDebugger::~ScriptDebugger() { model.Show(nullptr); }

void ScriptDebugger::Update(float timeStep, int mode) {
  Dialog::Update(timeStep, mode);
  if (model.Update()) redrawRequested = true;
}

void ScriptDebugger::OnSelectionChanged(Word* block) {
  // A null block or an id of 0 is ignored; dynamic_cast gives null when the object is no Entity.
  ObjectId id = block ? ObjectId(uint32(block[1])) : 0;
  if (!id) return;
  model.OnSelectionChanged(dynamic_cast<Entity*>(ObjectRef::FromId(id).Get()));
}

void RegisterDialogClass() {
  if (Dialog::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "Dialog", [] { return static_cast<Entity*>(new Dialog); }, &Dialog::ClassRecord);
  Dialog::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Editor");
  // Only the script-visible flag is cleared; the type's other flags stay.
  type->SetFlags(type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE));
}

void RegisterScriptDebuggerClass() {
  if (ScriptDebugger::ClassRecord) return;
  RegisterDialogClass();
  auto* type = new ClassType(
      "ScriptDebugger", [] { return static_cast<Entity*>(new ScriptDebugger); }, &ScriptDebugger::ClassRecord);
  ScriptDebugger::ClassRecord = type;
  type->SetParent(Dialog::ClassRecord);
  type->SetCategory("Editor");
  // The debugger also updates in the editor and exposes its selection handler as a native method.
  type->SetFlags((type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE)) | CLASS_UPDATE_IN_EDITOR);
  type->AddMethod("selectionhaschanged(entity)", Native<&ScriptDebugger::OnSelectionChanged>, FUNCTION_METHOD);
}
