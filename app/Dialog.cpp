#include "app/Dialog.h"

#include "core/ClassType.h"

ClassType* Dialog::ClassRecord = nullptr;
ClassType* ScriptDebugger::ClassRecord = nullptr;

void RegisterDialogClass() {
  if (Dialog::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "Dialog", [] { return static_cast<Entity*>(new Dialog); }, &Dialog::ClassRecord);
  Dialog::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Editor");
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
  type->SetFlags((type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE)) | CLASS_UPDATE_IN_EDITOR);
}
